#pragma once

// The two look-ups of the threat mute synchronisation that the logs ETL
// answers: detection event identifiers of threat facts by CSN, and the stored
// rows that mute requests name. Each runs and commits its own transaction on
// a pooled connection under the transaction retry rule; a repeated attempt
// appends nothing twice.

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

/// Appends the CSN and detection event identifier of every given CSN stored
/// in fact_fe_threat_event, all CSNs in one statement. An empty list appends
/// nothing and runs no statement.
void ProcessDetectionEventIDs(DatabaseType databaseType,
                              const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                              spdlog::logger& logger, const std::vector<std::int64_t>& csns,
                              std::vector<Brix::Common::Database::CsnDetectionPair>& pairs);

/// Appends, for every row of `table` whose CSN (with `byReferenceCsn`, whose
/// reference_csn) is the CSN of an item, the row's CSN and detection event
/// identifier with the item's mute flag and user and the tag. The items go
/// through a keyed session table, 100 rows per insert. An empty item list
/// returns at once. Throws for a table name that is not a plain identifier
/// (letters, digits and underscores) before any statement, and for a user
/// text that is not a UUID.
void GetInfoForThreatsMuteORVATH(DatabaseType databaseType,
                                 const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                 spdlog::logger& logger,
                                 const std::vector<Brix::Common::Database::MuteRequestItem>& items,
                                 const std::string& table, bool byReferenceCsn, std::int64_t tag,
                                 std::vector<Brix::Common::Database::MuteInfoRow>& rows);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
