/*
 * Sets or clears the muted mark of the given computers, all in one write frame. Each computer is
 * looked up, audited, authorized, changed in the hierarchy and stored before the next one is
 * touched, and an exception for one ends the call for all.
 */
#include "database/mappers/staticgroups/ComputerAudit.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{
constexpr std::int64_t kMuteDetail = 0x100000408;
}  // namespace

void CStaticGroupsManagementMapper::MuteComputer(IAuditLog* audit, const std::string& user,
                                                 const std::vector<StaticObjectIdentification>& computers,
                                                 bool muted, std::vector<StaticObjectIdentification>& stored)
{
    RunWriteFrame(audit, "Mute computer",
                  [&](FrameContext& frame)
                  {
                      // A repeated attempt goes through the whole list again, so results of the
                      // failed one must not stay.
                      stored.clear();
                      stored.reserve(computers.size());
                      for (const auto& identification : computers)
                      {
                          const auto& uuid = identification.uuid().uuid();
                          OpenComputerEntry(audit, uuid, kModifyAction);
                          const auto computer = frame.modifier.GetComputer(uuid);
                          if (!computer)
                              throw Brix::Common::Module::CLocalizedException(
                                  "MuteComputer: Specified computer was not found", kComputerNotFound);
                          AddComputerDetail(audit, kMuteDetail,
                                            {computer->computer_name,
                                             ModifierGroupPath(frame.modifier, computer->parent_uuid)});
                          frame.modifier.AuthorizeUser(user, uuid, false, false, true);
                          computer->muted = muted ? 1 : 0;
                          // The name does not change here, so the hierarchy is told to skip its
                          // name check.
                          frame.modifier.ModifyComputer(computer, true);
                          computer->Store(frame.work, user, identification.versionguard());
                          // No computer is ever passed over, so on return stored[i] belongs to
                          // computers[i] and holds the guard after the change.
                          computer->WriteUuidTo(stored.emplace_back());
                      }
                  });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
