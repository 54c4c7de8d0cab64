#include <spdlog/spdlog.h>

#include <memory>
#include <vector>

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticgroups/ComputerAudit.h"
#include "database/mappers/staticgroups/ComputerRows.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/Stopwatch.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr std::size_t kRenamesPerTransaction = 250;
constexpr int kRenameRowsPerRoundTrip = 50;
constexpr std::int64_t kRenameDetail = 0x10000043D;

}  // namespace

void CStaticGroupsManagementMapper::RenameComputers(IAuditLog* audit, const std::string& user,
                                                    const NewComputerNames& names, bool skipMissing)
{
    const Brix::Common::TraceLog::CStopwatch stopwatch;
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
                    if (!skipMissing &&
                        (!computer || !frame.modifier.IsUserAuthorized(user, uuid, false, false, true)))
                        throw Brix::Common::Security::CSecurityException(
                            "RenameComputers: Device with the specified UUID not found, or the user lacks "
                            "permission to access it.");
                    if (!computer || computer->computer_name == newName)
                        continue;
                    OpenComputerEntry(audit, uuid, kModifyAction);
                    AddComputerDetail(audit, kRenameDetail,
                                      {computer->computer_name,
                                       frame.modifier.GetGroupPath(computer->parent_uuid), newName});
                    if (skipMissing)
                        frame.modifier.AuthorizeUser(user, uuid, false, false, true);
                    computer->computer_name = newName;
                    computer->CheckGuard(-1);
                    renamed.push_back(computer);
                }
                chunkEnd = entry;
                if (renamed.empty())
                    return;
                // Computers report their own names: two of them may well
                // bear one name, so the rename never refuses a duplicate.
                frame.modifier.ModifyComputers(renamed, true);
                StoreModifiedComputers(frame.work, user, renamed, kRenameRowsPerRoundTrip);
            });
        chunkStart = chunkEnd;
    }
    m_logger->info("RenameComputers: Renaming {} computers took {:w}", names.size(), stopwatch);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
