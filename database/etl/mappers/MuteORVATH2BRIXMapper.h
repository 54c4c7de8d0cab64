#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/etl/mappers/interfaces/MuteFromORVATHToBRIXMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The database side of the threat mute synchronisation: decisions stored in
/// tblf_threatsmuteorvathtobrix_event name a detection by its detection
/// event identifier; the mapper finds each decision's threat CSN in the
/// detection tables, loads decisions and threat facts by CSN and deletes
/// applied decisions. Any database type other than MySQL takes the SQL
/// Server texts.
class CMuteORVATH2BRIXMapper : public Brix::Common::Database::IMuteFromORVATHToBRIXMapper
{
public:
    /// Throws the logging system's error when it is not running.
    CMuteORVATH2BRIXMapper(DatabaseType databaseType,
                           std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);
    ~CMuteORVATH2BRIXMapper() override;

    std::int32_t GetMapperType() override;
    void UpdateThreatMuteFromThreat(const Brix::Common::Database::CsnRange& range,
                                    std::int32_t logType) override;
    void LoadFromThreatTable(std::vector<Brix::Common::Database::ThreatFactRow>& rows, std::int64_t fromCsn,
                             std::int64_t& lastCsn) override;
    void LoadFromMuteTable(std::vector<Brix::Common::Database::MuteLogRow>& rows, std::int64_t fromCsn,
                           std::int64_t& toCsn) override;
    std::int64_t GetLastThreatCSN() override;
    std::int64_t GetLastMuteCSN() override;
    /// Fewer than 200 CSNs go in value lists of at most 500, each list in a
    /// transaction of its own; from 200 on they go through a keyed session
    /// table (250 rows per insert) and one join delete in one transaction.
    void DeleteProcessedLogs(const std::vector<std::int64_t>& csns) override;

    /// The largest CSN of the table, 0 when it is empty.
    std::int64_t GetLastCSN(const std::string& table);

    /// CSN counts from which the deletion goes through the session table,
    /// the rows per insert there, and the value-list size below it.
    static constexpr std::size_t kTemporaryTableFrom = 200;
    static constexpr std::size_t kRowsPerInsert = 250;
    static constexpr std::size_t kCsnsPerValueList = 500;

private:
    bool IsMySql() const { return m_databaseType == DatabaseType::MySQL; }
    void DeleteByValueLists(const std::vector<std::int64_t>& sorted);
    void DeleteThroughTemporaryTable(const std::vector<std::int64_t>& sorted);

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
