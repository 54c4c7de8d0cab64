/*
 * Removes the given computers from the hierarchy and the database in one write frame. Each
 * computer is audited, authorized and taken out of the hierarchy in turn; its database write
 * either follows at once or is gathered in a pending batch that is sent after the loop.
 */
#include <cstdlib>
#include <optional>

#include "database/mappers/PendingNotification.h"
#include "database/mappers/RecordBatch.h"
#include "database/mappers/staticgroups/ComputerAudit.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr std::int64_t kRemoveDetail = 0x10000040a;
/// The detail of a missing computer the caller asked to pass over: the
/// not-found text without arguments.
constexpr std::int64_t kMissingDetail = 0x400000017;

/// Batched removal writes the removed computers of one call together; it is
/// on when the variable exists, whatever its value.
bool BatchedRemoval()
{
    return std::getenv("QUOR_DB_BATCHED_OPS") != nullptr;
}

}  // namespace

void CStaticGroupsManagementMapper::RemoveComputer(IAuditLog* audit, const std::string& user,
                                                   const std::vector<StaticObjectIdentification>& computers,
                                                   bool ignoreMissing)
{
    RunWriteFrame(audit, "Remove computer",
                  [&](FrameContext& frame)
                  {
                      // Read once for each attempt, so all computers of an attempt take the same
                      // way to the database.
                      const bool batched = BatchedRemoval();
                      // Created inside the frame, so a repeated attempt starts with an empty batch
                      // and does not send what the failed one gathered.
                      CPendingNotification pending(frame.work, user);
                      for (const auto& identification : computers)
                      {
                          const auto& uuid = identification.uuid().uuid();
                          OpenComputerEntry(audit, uuid, kRemoveAction);
                          const auto computer = frame.modifier.GetComputer(uuid);
                          if (!computer)
                          {
                              if (!ignoreMissing)
                                  throw Brix::Common::Module::CLocalizedException(
                                      "RemoveComputer: Specified computer was not found", kComputerNotFound);
                              AddComputerDetail(audit, kMissingDetail, {});
                              continue;
                          }
                          // The name and group path are put into the detail while the computer is
                          // still in the hierarchy.
                          AddComputerDetail(audit, kRemoveDetail,
                                            {computer->computer_name,
                                             ModifierGroupPath(frame.modifier, computer->parent_uuid)});
                          frame.modifier.AuthorizeUser(user, uuid, false, false, true);
                          frame.modifier.RemoveComputer(computer);
                          // Both ways pass on the guard from the request, so batching changes when
                          // a record is written, not which version the caller meant.
                          if (batched)
                              pending.Add(*computer, identification.versionguard());
                          else
                              computer->Store(frame.work, user, identification.versionguard());
                      }
                      // Has to stay inside the frame, because pending works on the frame's own
                      // database work. Without batching nothing has been added to it by now.
                      pending.Send();
                  });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
