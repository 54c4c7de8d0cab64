#pragma once

#include "database/logmappers/interfaces/UpgradeLogMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// Backs nothing up: the set-up stops before it changes a star schema whose
/// tables hold logs, and tables without rows need no backup.
class CEmptyLogBackup : public IUpgradeLogMapper::ILogBackup
{
public:
    bool BackupTableExisted() const override { return false; }
    void BackupOldLogs(const Brix::Common::Database::CStarSchemaComparison&, std::uint64_t,
                       IUpgradeLogMapper&, const std::shared_ptr<IReadDataSchema>&) override
    {
    }
    Brix::Common::Database::BackupReader ReadOldLogs(std::int32_t, std::int64_t, std::int64_t) override
    {
        return [](std::vector<Brix::Common::Database::CBackedUpRow>&)
        { return Brix::Common::Database::CBackupBatch{}; };
    }
    void DropBackupTable() override {}
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
