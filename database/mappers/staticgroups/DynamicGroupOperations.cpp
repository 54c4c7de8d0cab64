// Creating, reading, modifying, moving and removing dynamic groups.
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/dal/UuidText.h"
#include "database/mappers/staticgroups/GroupEdits.h"
#include "database/mappers/staticgroups/GroupevalManagementMapper.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using Audit = CStaticGroupsManagementMapper;

constexpr std::int64_t kCreateDetail = 0x10000040F;
// Serves both a changed order and a changed template, in one record even when both change.
constexpr std::int64_t kPlaceDetail = 0x100000410;
constexpr std::int64_t kRenameDetail = 0x100000411;
constexpr std::int64_t kDescribeDetail = 0x100000905;
constexpr std::int64_t kMoveDetail = 0x100000412;
constexpr std::int64_t kRemoveDetail = 0x100000413;

/// The dynamic group of the uuid text as the modifier sees it; throws
/// "<operation>: Specified group was not found" for a missing or static group.
std::shared_ptr<CGroup> RequireDynamicGroup(const CHierarchyMap::CUniqueModifier& modifier,
                                            const std::string& uuid, const char* operation)
{
    auto group = modifier.GetGroup(uuid);
    // The null test has to come first, as the type is read from the record. A static group gets
    // the same error as a missing one, so callers can edit the result as a dynamic group without
    // testing it again.
    if (!group || !CHierarchyMap::IsDynamic(group->objectType))
        throw CLocalizedException(std::string(operation) + ": Specified group was not found",
                                  CGroupevalManagementMapper::kGroupNotFound);
    return group;
}

/// The group's place among its dynamic siblings as the working copy holds
/// it: the modifier's copies of group records leave the order unset.
std::int32_t StoredOrder(const CHierarchyMap::CUniqueModifier& modifier, const CGroup& group)
{
    // A group that the working copy does not hold yields -1, so a requested order of -1 then
    // counts as unchanged.
    const auto stored = modifier.map->groups.find(group.uuid);
    return stored == modifier.map->groups.end() ? -1 : stored->second->order;
}

}  // namespace

void CGroupevalManagementMapper::CreateDynamicGroup(IAuditLog* audit, const std::string& user,
                                                    const StaticObjectData& data, const Uuid& parent,
                                                    const Uuid& groupTemplate,
                                                    StaticObjectIdentification& identification)
{
    RunFrame(audit, "Create dynamic group",
             [&](FrameContext& frame)
             {
                 auto& modifier = *frame.modifier;
                 // The detail is added before the rights are checked, so it is already in the
                 // audit log when one of the checks below throws.
                 Audit::AddAuditDetail(
                     audit,
                     Audit::AuditDetail(kCreateDetail, {data.name(), modifier.GetGroupPath(parent.uuid())}));
                 // The last flag asks for the right to write, needed on the parent that receives
                 // the group. The template is only referred to, so the next call asks for a
                 // different right on it.
                 modifier.AuthorizeUser(user, parent.uuid(), false, false, true);
                 modifier.AuthorizeUser(user, groupTemplate.uuid(), false, true, false);
                 // Read through the frame's own work, and it throws when there is no such
                 // template, so no group is created with a dangling reference.
                 const auto stored = RequireTemplate(frame.work, groupTemplate.uuid(), "CreateDynamicGroup");
                 auto group = std::make_shared<CGroup>(CGroup::kDynamicGroup);
                 // An empty parent text becomes the nil uuid, which GetDynamicGroup later reads as
                 // having no parent.
                 group->parent_uuid = UuidOrNil(parent.uuid());
                 group->group_name = data.name();
                 group->group_comment = data.description();
                 // The template is kept twice, as object id and as uuid. Both must come from the
                 // same loaded record, or the two references could point to different templates.
                 group->template_id = stored.GetObjectId();
                 group->template_uuid = stored.uuid;
                 modifier.CreateGroup(frame.work, user, group);
                 // The identification and the audit target are taken from the record after
                 // CreateGroup, so neither is filled for a group whose creation threw.
                 group->WriteUuidTo(identification);
                 Audit::AddAuditTarget(audit, *group);
             });
}

void CGroupevalManagementMapper::GetDynamicGroup(const std::string& user, const Uuid& group,
                                                 StaticObjectIdentification& identification,
                                                 StaticObjectData& data, Uuid& groupTemplate,
                                                 StaticGroupRelations& relations)
{
    // Reading goes straight to the shared hierarchy, with no frame, modifier or audit. The right
    // is checked before the look-up, so a refusal comes ahead of the not-found error.
    m_hierarchy->AuthorizeUser(user, group.uuid(), true, false, false);
    const auto record = m_hierarchy->GetGroupByUuidText(group.uuid());
    if (!record || !CHierarchyMap::IsDynamic(record->objectType))
        throw CLocalizedException("GetDynamicGroup: Specified group was not found", kGroupNotFound);
    identification.mutable_uuid()->set_uuid(boost::uuids::to_string(record->uuid));
    identification.set_versionguard(record->GetVersionGuard());
    data.set_name(record->group_name);
    data.set_description(record->group_comment);
    groupTemplate.set_uuid(boost::uuids::to_string(record->template_uuid));
    // For a group without a parent `relations` is left as the caller passed it; it is not cleared
    // here.
    if (!record->parent_uuid.is_nil())
        relations.mutable_parentgroup()->set_uuid(boost::uuids::to_string(record->parent_uuid));
}

void CGroupevalManagementMapper::ModifyDynamicGroup(IAuditLog* audit, const std::string& user,
                                                    const StaticObjectIdentification& identification,
                                                    std::int32_t order, const StaticObjectData& data,
                                                    const Uuid& groupTemplate,
                                                    StaticObjectIdentification& stored)
{
    RunFrame(audit, "Modify dynamic group",
             [&](FrameContext& frame)
             {
                 auto& modifier = *frame.modifier;
                 const std::string& uuid = identification.uuid().uuid();
                 // The record still holds the old values at this point. The comparisons below rely
                 // on that, so they must all stay ahead of the assignments to the group.
                 const auto group = RequireDynamicGroup(modifier, uuid, "ModifyDynamicGroup");
                 const std::string parentPath = modifier.GetGroupPath(group->parent_uuid);
                 // Each kind of change opens a record of its own. Renaming "Sales" to "Sales EU"
                 // with all else equal opens just this one, with the old name, the parent's path
                 // and the new name; a request that changes nothing opens none.
                 if (data.name() != group->group_name)
                     Audit::OpenAuditRecord(
                         audit, kDynamicGroupDomain, uuid, kModifyAction,
                         Audit::AuditDetail(kRenameDetail, {group->group_name, parentPath, data.name()}));
                 // Names the group by its new name, so after a rename this record matches the
                 // state that the request leads to.
                 if (data.description() != group->group_comment)
                     Audit::OpenAuditRecord(
                         audit, kDynamicGroupDomain, uuid, kModifyAction,
                         Audit::AuditDetail(kDescribeDetail, {data.name(), parentPath, data.description()}));
                 // The order comes from the working copy, since the modifier's record does not
                 // carry it. With a stored order of 3, a request for 5 opens this record, and a
                 // request for 3 does so only if the template differs. The template is compared as
                 // text, in the form that to_string gives.
                 if (order != StoredOrder(modifier, *group) ||
                     groupTemplate.uuid() != boost::uuids::to_string(group->template_uuid))
                     Audit::OpenAuditRecord(audit, kDynamicGroupDomain, uuid, kModifyAction,
                                            Audit::AuditDetail(kPlaceDetail, {data.name(), parentPath}));
                 // Both rights are needed on every modification, even when the template stays the
                 // same.
                 modifier.AuthorizeUser(user, uuid, false, false, true);
                 modifier.AuthorizeUser(user, groupTemplate.uuid(), false, true, false);
                 const auto bound = RequireTemplate(frame.work, groupTemplate.uuid(), "ModifyDynamicGroup");
                 // Must be set before ModifyGroup, which works from the record's new values.
                 group->order = order;
                 group->group_name = data.name();
                 group->group_comment = data.description();
                 group->template_id = bound.GetObjectId();
                 group->template_uuid = bound.uuid;
                 // Placing the group anew may change other groups too. ModifyGroup lists them
                 // here, and their rows are stored in the same work as the group's own, so that
                 // the stored groups keep in step with the hierarchy. A move, by contrast, refuses
                 // such side changes.
                 Groups changedSiblings;
                 modifier.ModifyGroup(group, -1, changedSiblings);
                 const std::int64_t guard = identification.versionguard();
                 group->Store(frame.work, user, guard);
                 for (const auto& sibling : changedSiblings)
                     sibling->Store(frame.work, user, guard);
                 // Written last, so a throw from any step above leaves the caller's `stored`
                 // untouched.
                 group->WriteUuidTo(stored);
             });
}

void CGroupevalManagementMapper::MoveDynamicGroup(IAuditLog* audit, const std::string& user,
                                                  const StaticObjectIdentification& identification,
                                                  const Uuid& newParent, StaticObjectIdentification& stored)
{
    RunFrame(audit, "Move dynamic group",
             [&](FrameContext& frame)
             {
                 auto& modifier = *frame.modifier;
                 const std::string& uuid = identification.uuid().uuid();
                 const auto group = RequireDynamicGroup(modifier, uuid, "MoveDynamicGroup");
                 // The old path can be read only before MoveGroupUnder, which overwrites the
                 // group's parent. The detail therefore also precedes the rights checks, which are
                 // made in there.
                 Audit::AddAuditDetail(
                     audit, Audit::AuditDetail(kMoveDetail,
                                               {group->group_name, modifier.GetGroupPath(group->parent_uuid),
                                                modifier.GetGroupPath(newParent.uuid())}));
                 MoveGroupUnder(modifier, frame.work, user, group, identification, newParent.uuid(), stored,
                                "MoveDynamicGroup");
             });
}

void CGroupevalManagementMapper::RemoveDynamicGroup(IAuditLog* audit, const std::string& user,
                                                    const StaticObjectIdentification& identification)
{
    RunFrame(audit, "Remove dynamic group",
             [&](FrameContext& frame)
             {
                 auto& modifier = *frame.modifier;
                 const std::string& uuid = identification.uuid().uuid();
                 // Ensures that a static group's uuid cannot be used to remove that group, and its
                 // subtree, through this operation.
                 const auto group = RequireDynamicGroup(modifier, uuid, "RemoveDynamicGroup");
                 // Name and path are collected while the group is still in the hierarchy; the call
                 // below takes it out.
                 Audit::AddAuditDetail(
                     audit, Audit::AuditDetail(kRemoveDetail, {group->group_name,
                                                               modifier.GetGroupPath(group->parent_uuid)}));
                 // Checks the right to write before it removes anything, which is why no check is
                 // made here.
                 RemoveGroupSubtree(modifier, frame.work, user, group, identification);
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
