#pragma once

#include <cstdint>
#include <string>

#include "database/cleanup/HashBasedDict.h"

class otl_nocommit_stream;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// The describing columns of one threat-event row, its hash text replaced by
/// a dictionary code. A NULL column sets its bit in the flag bytes and
/// leaves its field as the owner cleared it.
struct ThreatEventRow
{
    std::int32_t sourceUuidId;
    std::int64_t product;
    std::int64_t description;
    std::int32_t causeSk;
    std::int64_t action;
    std::int64_t severity;
    std::int64_t actionDetails;
    std::int64_t scanner;
    std::int64_t objectType;
    std::int64_t circumstances;
    std::int32_t userSk;
    std::int32_t hashId;
    std::int32_t hour1;
    std::uint8_t nullFlags[2];
};

/// Reads the describing columns of fact_fe_threat_event rows for the cleanup
/// by aggregation and codes their hash texts; the codes stay the same for
/// the reader's whole life.
class CThreatEventRowReader
{
public:
    CThreatEventRowReader();

    /// The page statement of the engine: %1% the page size, %2% the CSN the
    /// page starts after.
    const std::string& GetSelect(bool isMsSql) const { return isMsSql ? m_selectMsSql : m_selectMySql; }

    /// Reads the next thirteen columns of the stream's current row into row;
    /// the owner reads the CSN and the four counters after it.
    void ReadThreatEventRow(otl_nocommit_stream& stream, ThreatEventRow& row);

    const CHashBasedDict<std::string>& HashDictionary() const { return m_hashDictionary; }

private:
    std::string m_selectMySql;
    std::string m_selectMsSql;
    CHashBasedDict<std::string> m_hashDictionary;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
