// Removing static groups: one with its whole subtree, or the empty groups
// that name paths lead to.

#include <boost/uuid/uuid_io.hpp>
#include <set>
#include <stdexcept>

#include "database/mappers/staticgroups/GroupEdits.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
// Takes two arguments at both uses: the group's name and the path of its parent.
constexpr std::int64_t kRemoveGroupDetail = 0x100000404;
}  // namespace

// Removes one group through RemoveGroupSubtree. An unknown uuid and a predefined group each end in
// a localized exception with its own code, before anything is removed.
void CStaticGroupsManagementMapper::RemoveStaticGroup(IAuditLog* audit, const std::string& user,
                                                      const StaticObjectIdentification& identification)
{
    RunWriteFrame(audit, "Remove static group",
                  [&](FrameContext& frame)
                  {
                      auto& modifier = frame.modifier;
                      const std::string& uuid = identification.uuid().uuid();
                      const auto group = FindStaticGroup(modifier, uuid);
                      if (!group)
                          throw Brix::Common::Module::CLocalizedException(
                              "RemoveStaticGroup: Specified group was not found", kStaticGroupNotFound);
                      // Comes before the predefined check, so a refused removal still tells the
                      // audit log which group was meant.
                      AddAuditDetail(
                          audit, AuditDetail(kRemoveGroupDetail,
                                             {group->group_name, modifier.GetGroupPath(group->parent_uuid)}));
                      if (IsPredefinedGroup(uuid))
                          throw Brix::Common::Module::CLocalizedException(
                              "RemoveStaticGroup: Predefined static group can not be removed",
                              kPredefinedGroupNotRemovable);
                      RemoveGroupSubtree(modifier, frame.work, user, group, identification);
                  });
}

// Tries each name path below `root` and removes the groups found there that hold no computers.
// Paths that lead nowhere and groups with computers are skipped without an error; a missing right
// or a computer that turns up during removal throws and ends the whole call.
void CStaticGroupsManagementMapper::RemoveEmptyChildStaticGroupsByPath(IAuditLog* audit,
                                                                       const std::string& user,
                                                                       const std::string& root,
                                                                       const GroupNamePaths& paths,
                                                                       std::vector<std::string>& removed)
{
    RunWriteFrame(audit, "Static groups removal by path",
                  [&](FrameContext& frame)
                  {
                      auto& modifier = frame.modifier;
                      // Emptied inside the body, so the list holds only what this run of the body
                      // removed.
                      removed.clear();
                      std::set<std::string> handled;
                      for (const auto& path : paths)
                      {
                          const std::string uuid = modifier.ResolveGroupByNames(root, path);
                          // An empty uuid means the path led to no group. The insert fails for a
                          // uuid seen before, so two paths to one group are handled once, and a
                          // group skipped below is not looked at again.
                          if (uuid.empty() || !handled.insert(uuid).second)
                              continue;
                          const auto group = FindStaticGroup(modifier, uuid);
                          if (!group)
                              continue;
                          modifier.AuthorizeUser(user, uuid, false, false, true);
                          std::vector<std::int32_t> visibleComputers;
                          // Asks on behalf of the user, so the answer need not cover every
                          // computer in the group; the test after RemoveGroup catches the others.
                          m_hierarchy->GetComputersByParent(user, uuid, true, visibleComputers);
                          if (!visibleComputers.empty())
                              continue;
                          // Opened before RemoveGroup, while the group and its parents can still
                          // be read for the text.
                          OpenAuditRecord(
                              audit, kStaticGroupDomain, uuid, kRemoveAction,
                              AuditDetail(kRemoveGroupDetail,
                                          {group->group_name, modifier.GetGroupPath(group->parent_uuid)}));
                          Groups groups;
                          Computers computers;
                          modifier.RemoveGroup(group, -1, groups, computers);
                          // RemoveGroup reported computers that the question asked for this user
                          // did not. They are not stored here, so the exception gives up the frame
                          // rather than removing them unnoticed.
                          if (!computers.empty())
                              throw std::invalid_argument("RemoveEmptyChildStaticGroupsByPath: Group '" +
                                                          uuid + "' can not be removed because is not empty");
                          for (const auto& record : groups)
                          {
                              const std::string text = boost::uuids::to_string(record->uuid);
                              // Noting every group that went also covers later paths into the same
                              // subtree. If the paths lead to A and then to A\B, and RemoveGroup
                              // returned both, B is skipped when its turn comes.
                              handled.insert(text);
                              removed.push_back(text);
                              record->Store(frame.work, user, -1);
                          }
                      }
                  });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
