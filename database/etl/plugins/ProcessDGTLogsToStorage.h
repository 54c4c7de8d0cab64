#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/etl/plugins/ETLPlugin.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{
class DGMemStorage;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// Keeps the in-memory dynamic-group storage in step with the stored
/// dynamic-group content logs: after each batch of them it has the loader
/// read the current content of exactly the batch's computers into the
/// storage. The storage is shared with the dynamic-group storage mapper.
class CProcessDGTLogsToStorage : public ETLPlugin
{
public:
    explicit CProcessDGTLogsToStorage(std::shared_ptr<DataStorage::DGMemStorage> storage);

    /// For dynamic-group content batches (10); runs after the plan, also when
    /// it failed. The loader's failures leave the event.
    void OnFinishedProcessETLDataOne(IProcessCallbacks& callbacks, std::vector<CETLInternalLogItem>& items,
                                     LogType logType) override;

    /// The source ids of the logs, ascending and without repeats.
    static std::vector<std::int32_t> ComputerIds(const std::vector<CETLInternalLogItem>& items);

    static constexpr std::int32_t kContentLogType = 10;

private:
    std::shared_ptr<DataStorage::DGMemStorage> storage;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
