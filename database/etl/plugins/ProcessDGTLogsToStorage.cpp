/*
 * After a batch of dynamic-group content logs, reduces the logs to the ids of their computers and
 * has the loader refresh the shared storage for those. The logs only tell which computers to read;
 * their content is not used here, as the loader gets the connection pool to read from the
 * database.
 */
#include "database/etl/plugins/ProcessDGTLogsToStorage.h"

#include <algorithm>

#include "database/datastorage/DGLoader.h"
#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

CProcessDGTLogsToStorage::CProcessDGTLogsToStorage(std::shared_ptr<DataStorage::DGMemStorage> dgStorage)
    : ETLPlugin("CProcessDGTLogsToStorage"), storage(std::move(dgStorage))
{
}

std::vector<std::int32_t> CProcessDGTLogsToStorage::ComputerIds(const std::vector<CETLInternalLogItem>& items)
{
    std::vector<std::int32_t> ids;
    ids.reserve(items.size());
    for (const CETLInternalLogItem& item : items)
        ids.push_back(item.sourceId);
    // std::unique drops only neighbouring repeats, so the ids must be sorted first: 7, 3, 7
    // becomes 3, 7, 7 and then 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void CProcessDGTLogsToStorage::OnFinishedProcessETLDataOne(IProcessCallbacks& callbacks,
                                                           std::vector<CETLInternalLogItem>& items,
                                                           LogType logType)
{
    if (static_cast<std::int32_t>(logType) != kContentLogType)
        return;
    DataStorage::CDGLoader::LoadSomeDevices(*storage, ComputerIds(items), callbacks.GetConnectionPool(),
                                            callbacks.GetDatabaseType());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
