// Creating, renaming, moving and importing static groups.

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/dal/UuidText.h"
#include "database/mappers/staticgroups/GroupEdits.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;

// Each id goes with a fixed argument order at its call: create takes name and parent path, rename
// takes old name, parent path and new name, describe takes name, parent path and new text, and
// move takes name, old path and new path.
constexpr std::int64_t kCreateGroupDetail = 0x100000400;
constexpr std::int64_t kRenameGroupDetail = 0x100000402;
constexpr std::int64_t kDescribeGroupDetail = 0x100000903;
constexpr std::int64_t kMoveGroupDetail = 0x100000403;

// Fills in the parent, name and comment but leaves the uuid alone. The import sets the uuid itself
// before CreateGroup, while plain creation reads it only afterwards.
std::shared_ptr<CGroup> NewStaticGroup(
    const std::string& parent, const Brix::Common::DataDefinition::StaticObject::StaticObjectData& data)
{
    auto group = std::make_shared<CGroup>(CGroup::kStaticGroup);
    group->parent_uuid = UuidOrNil(parent);
    group->group_name = data.name();
    group->group_comment = data.description();
    return group;
}

}  // namespace

// Creates one group under `parent` within a single write frame. The three outputs are filled at
// the end of the body, so an exception from the rights check or from CreateGroup leaves them
// untouched.
void CStaticGroupsManagementMapper::CreateStaticGroup(IAuditLog* audit, const std::string& user,
                                                      const StaticObjectData& data, const Uuid& parent,
                                                      StaticObjectIdentification& identification,
                                                      StaticObjectData& storedData,
                                                      StaticGroupRelations& relations)
{
    RunWriteFrame(audit, "Create static group",
                  [&](FrameContext& frame)
                  {
                      auto& modifier = frame.modifier;
                      // Added before the rights check, so the audit log already has the name and
                      // the parent path if the next call throws.
                      AddAuditDetail(audit, AuditDetail(kCreateGroupDetail,
                                                        {data.name(), modifier.GetGroupPath(parent.uuid())}));
                      // The right is checked on the parent, because the new group is not in the
                      // hierarchy yet.
                      modifier.AuthorizeUser(user, parent.uuid(), false, false, true);
                      const auto group = NewStaticGroup(parent.uuid(), data);
                      modifier.CreateGroup(frame.work, user, group);
                      // Has to follow CreateGroup, since nothing in this method gives the group a
                      // uuid.
                      group->WriteUuidTo(identification);
                      // The caller gets back the data it sent; nothing is read again from the
                      // database.
                      storedData = data;
                      *relations.mutable_parentgroup() = parent;
                      AddAuditTarget(audit, *group);
                  });
}

// Changes the name and, if one was sent, the description. The old values serve the comparisons and
// audit texts first, and only then are they overwritten and stored under the caller's version
// guard.
void CStaticGroupsManagementMapper::ModifyStaticGroup(IAuditLog* audit, const std::string& user,
                                                      const StaticObjectIdentification& identification,
                                                      const StaticObjectData& data,
                                                      StaticObjectIdentification& stored)
{
    RunWriteFrame(audit, "Modify static group",
                  [&](FrameContext& frame)
                  {
                      auto& modifier = frame.modifier;
                      const std::string& uuid = identification.uuid().uuid();
                      const auto group = FindStaticGroup(modifier, uuid);
                      if (!group)
                          throw CLocalizedException("ModifyStaticGroup: Specified group was not found",
                                                    kStaticGroupNotFound);
                      const std::string parentPath = modifier.GetGroupPath(group->parent_uuid);
                      // The name and the description each get their own audit record. A new name
                      // with an unchanged description opens one record, changing both opens two,
                      // and changing neither opens none, though the group is stored all the same.
                      if (data.name() != group->group_name)
                          OpenAuditRecord(
                              audit, kStaticGroupDomain, uuid, kModifyAction,
                              AuditDetail(kRenameGroupDetail, {group->group_name, parentPath, data.name()}));
                      // An absent description means "keep the old one", while a present but empty
                      // one differs from a non-empty comment and clears it.
                      if (data.has_description() && data.description() != group->group_comment)
                          OpenAuditRecord(audit, kStaticGroupDomain, uuid, kModifyAction,
                                          AuditDetail(kDescribeGroupDetail,
                                                      {data.name(), parentPath, data.description()}));
                      modifier.AuthorizeUser(user, uuid, false, false, true);
                      // The assignments come after the records above, which compare against and
                      // quote the old name and comment.
                      group->group_name = data.name();
                      if (data.has_description())
                          group->group_comment = data.description();
                      Groups changedSiblings;
                      modifier.ModifyGroup(group, -1, changedSiblings);
                      // Only `group` is stored below, so a change to another group would stay in
                      // the hierarchy without reaching the database. The exception leaves the
                      // frame instead.
                      if (!changedSiblings.empty())
                          throw std::runtime_error("ModifyStaticGroup: additional groups were modified");
                      // Passes the version guard the caller sent, unlike the removal by path and
                      // the synchronisation, which pass -1.
                      group->Store(frame.work, user, identification.versionguard());
                      group->WriteUuidTo(stored);
                  });
}

// Looks the group up, records both paths, refuses predefined groups and leaves the actual move to
// MoveGroupUnder, which also receives the version guard and `stored`.
void CStaticGroupsManagementMapper::MoveStaticGroup(IAuditLog* audit, const std::string& user,
                                                    const StaticObjectIdentification& identification,
                                                    const Uuid& newParent, StaticObjectIdentification& stored)
{
    RunWriteFrame(
        audit, "Move static group",
        [&](FrameContext& frame)
        {
            auto& modifier = frame.modifier;
            const std::string& uuid = identification.uuid().uuid();
            const auto group = FindStaticGroup(modifier, uuid);
            if (!group)
                throw CLocalizedException("MoveStaticGroup: Specified group was not found",
                                          kStaticGroupNotFound);
            // Built while the group still has its old parent, and before the predefined check, so
            // a refused move also has its name and both paths in the audit log.
            AddAuditDetail(audit, AuditDetail(kMoveGroupDetail,
                                              {group->group_name, modifier.GetGroupPath(group->parent_uuid),
                                               modifier.GetGroupPath(newParent.uuid())}));
            if (IsPredefinedGroup(uuid))
                throw CLocalizedException("MoveStaticGroup: Predefined static group can not be moved",
                                          kPredefinedGroupNotMovable);
            MoveGroupUnder(modifier, frame.work, user, group, identification, newParent.uuid(), stored,
                           "MoveStaticGroup");
        });
}

// Creates the groups of a chunk in the order of its entries, all in one frame. If the third entry
// throws, the fourth is not tried and the exception leaves the frame as a whole.
void CStaticGroupsManagementMapper::ImportStaticGroups(IAuditLog* audit, const std::string& user,
                                                       const ExportedStaticGroupsChunk& chunk)
{
    RunWriteFrame(audit, "Import static groups",
                  [&](FrameContext& frame)
                  {
                      for (const auto& entry : chunk.exportedstaticgroups())
                      {
                          const std::string& parent = entry.relations().parentgroup().uuid();
                          frame.modifier.AuthorizeUser(user, parent, false, false, true);
                          const auto group = NewStaticGroup(parent, entry.data());
                          // Keeps the exported uuid, so another entry whose parent relation names
                          // this group still points to it after the import.
                          group->uuid = ParseUuidText(entry.uuid().uuid());
                          frame.modifier.CreateGroup(frame.work, user, group);
                          AddAuditTarget(audit, *group);
                      }
                  });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
