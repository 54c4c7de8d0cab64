// Moving computers between static groups, at most 250 computers per
// transaction.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

#include "database/dal/UuidText.h"
#include "database/mappers/staticgroups/ComputerAudit.h"
#include "database/mappers/staticgroups/ComputerRows.h"
#include "infrastructure/logging/Stopwatch.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// With 600 computers the frames cover the positions 0 to 249, 250 to 499 and 500 to 599.
constexpr std::size_t kMovesPerTransaction = 250;
constexpr int kMoveRowsPerRoundTrip = 50;
constexpr std::int64_t kMoveDetail = 0x100000409;
/// The detail of a missing computer the caller asked to pass over.
constexpr std::int64_t kMissingDetail = 0x400000017;

}  // namespace

// Each batch runs in two passes: the first audits, authorizes and prepares every record, the
// second writes the collected records to the hierarchy and the database together. An exception in
// the first pass therefore comes before any write of that batch, while the batches before it have
// finished.
void CStaticGroupsManagementMapper::MoveComputer(IAuditLog* audit, const std::string& user,
                                                 const std::vector<StaticObjectIdentification>& computers,
                                                 const std::vector<Uuid>& targets,
                                                 std::vector<StaticObjectIdentification>& moved,
                                                 std::int32_t skipMissing)
{
    const Brix::Common::TraceLog::CStopwatch stopwatch;
    moved.clear();
    moved.reserve(computers.size());
    // One target serves all computers, otherwise targets[i] belongs to computers[i]. Three
    // computers with two targets are refused before any frame starts; two empty lists pass and
    // move nothing.
    if (targets.size() != 1 && targets.size() != computers.size())
        throw std::runtime_error(
            "MoveComputer: Computer targets must be defined for all computers or just one common");
    const bool commonTarget = targets.size() == 1;

    for (std::size_t batchStart = 0; batchStart < computers.size(); batchStart += kMovesPerTransaction)
    {
        const std::size_t batchEnd = std::min(computers.size(), batchStart + kMovesPerTransaction);
        // This can be less than batchStart, because computers that were passed over leave no
        // result.
        const std::size_t movedBefore = moved.size();
        RunWriteFrame(
            audit, "Move computer",
            [&](FrameContext& frame)
            {
                // A repeated attempt starts again at the batch's first computer.
                moved.resize(movedBefore);
                auto& modifier = frame.modifier;
                // A common target needs one check for each attempt at a batch; separate targets
                // are checked computer by computer below.
                if (commonTarget)
                    modifier.AuthorizeUser(user, targets.front().uuid(), false, false, true);
                Computers batch;
                for (std::size_t position = batchStart; position < batchEnd; ++position)
                {
                    const auto& identification = computers[position];
                    const std::string& uuid = identification.uuid().uuid();
                    const std::string& target = targets[commonTarget ? 0 : position].uuid();
                    // Opened before the lookup, so that a missing computer has an entry to carry
                    // its detail too.
                    OpenComputerEntry(audit, uuid, kMoveAction);
                    const auto computer = modifier.GetComputer(uuid);
                    if (!computer)
                    {
                        if (skipMissing == 0)
                            throw Brix::Common::Security::CSecurityException(
                                "MoveComputer: Device with the specified UUID not found, or the user lacks "
                                "permission to access it.");
                        AddComputerDetail(audit, kMissingDetail, {});
                        continue;
                    }
                    // Both paths are read before parent_uuid changes below; later the first would
                    // already show the target.
                    AddComputerDetail(audit, kMoveDetail,
                                      {computer->computer_name, modifier.GetGroupPath(computer->parent_uuid),
                                       modifier.GetGroupPath(target)});
                    modifier.AuthorizeUser(user, uuid, false, false, true);
                    if (!commonTarget)
                        modifier.AuthorizeUser(user, target, false, false, true);
                    computer->parent_uuid = ParseUuidText(target);
                    // The guard is compared here, record by record, because the store of the whole
                    // batch is not given the callers' guards.
                    computer->CheckGuard(identification.versionguard());
                    batch.push_back(computer);
                }
                // Reached when each computer of the batch was missing and passed over.
                if (batch.empty())
                    return;
                modifier.ModifyComputers(batch, true);
                StoreModifiedComputers(frame.work, user, batch, kMoveRowsPerRoundTrip);
                // Written after the store, so the results hold the new guards. They follow the
                // order of the request but not its positions: if the second of three computers is
                // missing, moved[1] is the third.
                for (const auto& computer : batch)
                    computer->WriteUuidTo(moved.emplace_back());
            });
    }
    m_logger->info("MoveComputer: Moving {} computers took {:w}", moved.size(), stopwatch);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
