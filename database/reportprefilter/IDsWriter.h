#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

struct CPrefilterTimers;

/// Identifier tables of the report pre-filter.
class CIDsWriter
{
public:
    /// Makes the session temporary table `tableName` with the one column
    /// `id` (INT, primary key), dropping a table of that name first, on the
    /// caller's connection inside its transaction. Each statement is logged
    /// to the "Reports" logger and timed into `timers`. The table is left
    /// empty: the caller inserts the identifiers.
    static void WriteIdsToTempTable(const std::string& tableName, DatabaseType databaseType,
                                    CPrefilterTimers& timers, otl_connect& connection);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
