/*
 * Renames computers in chunks, each within its own write frame. A frame reads the records from its
 * modifier, checks the user's rights, audits the old and new names and changes the records; the
 * modifier then takes them together, and their rows and change entries are written last. Where a
 * chunk ends depends on how many names really change, so the callback hands back its stopping
 * point and the next chunk starts there.
 */
#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>
#include <vector>

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticgroups/ComputerAudit.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// Counts changed names, not entries looked at: 600 names that all differ make chunks of 250, 250
// and 100, while skipped entries use up nothing.
constexpr std::size_t kRenamesPerTransaction = 250;
constexpr int kRenameRowsPerRoundTrip = 50;
constexpr std::int64_t kRenameDetail = 0x10000043D;

/// Writes the renamed computers' rows and registers each as modified.
void WriteRenamedComputers(CTransactionWork& work, const std::string& user,
                           const CStaticGroupsManagementMapper::Computers& computers)
{
    CComputer::WriteRows(work, computers, kRenameRowsPerRoundTrip);
    // Built after WriteRows, because the entries carry the guards that the records take there.
    std::vector<StaticObjectChange> changes;
    changes.reserve(computers.size());
    for (const auto& computer : computers)
        changes.emplace_back(computer->guard, ChangeOperation::kModified, *computer);
    CDatabaseRecord::ChangesMapperOf(work).RegisterChanges(work, user, changes);
}

}  // namespace

void CStaticGroupsManagementMapper::RenameComputers(IAuditLog* audit, const std::string& user,
                                                    const NewComputerNames& names, bool skipMissing)
{
    const auto started = std::chrono::steady_clock::now();
    auto chunkStart = names.begin();
    while (chunkStart != names.end())
    {
        auto chunkEnd = chunkStart;
        RunWriteFrame(
            audit, "Rename computers",
            [&](FrameContext& frame)
            {
                // A repeated attempt starts again at the chunk's first entry.
                Computers renamed;
                auto entry = chunkStart;
                for (; entry != names.end() && renamed.size() < kRenamesPerTransaction; ++entry)
                {
                    const auto& [uuid, newName] = *entry;
                    auto computer = frame.modifier.GetComputer(uuid);
                    // A missing computer and a forbidden one end in the same exception. It leaves
                    // the loop before any row of this chunk is written.
                    if (!skipMissing &&
                        (!computer || !frame.modifier.IsUserAuthorized(user, uuid, false, false, true)))
                        throw Brix::Common::Security::CSecurityException(
                            "RenameComputers: Device with the specified UUID not found, or the user lacks "
                            "permission to access it.");
                    // An unchanged name costs no audit entry, no new guard and no row.
                    if (!computer || computer->computer_name == newName)
                        continue;
                    OpenComputerEntry(audit, uuid, kModifyAction);
                    // The old name has to be read here, before the record is overwritten below.
                    AddComputerDetail(audit, kRenameDetail,
                                      {computer->computer_name,
                                       ModifierGroupPath(frame.modifier, computer->parent_uuid), newName});
                    if (skipMissing)
                        frame.modifier.AuthorizeUser(user, uuid, false, false, true);
                    computer->computer_name = newName;
                    computer->CheckGuard(-1);
                    renamed.push_back(computer);
                }
                // Set before the empty check: a chunk without changes must still move the outer
                // loop on, or it would never end.
                chunkEnd = entry;
                if (renamed.empty())
                    return;
                // Computers report their own names: two of them may well
                // bear one name, so the rename never refuses a duplicate.
                frame.modifier.ModifyComputers(renamed, true);
                WriteRenamedComputers(frame.work, user, renamed);
            });
        chunkStart = chunkEnd;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The count is of the requested entries, skipped ones included.
    m_logger->info("RenameComputers: Renaming {} computers took {}ms", names.size(), elapsed.count());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
