#pragma once

#include <cstdint>
#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Installer
{

/// The base-schema version that this installation creates and that the
/// server requires.
inline constexpr std::int32_t kInstalledDatabaseVersion = 13104;

/// What an installation run did.
enum class InstallOutcome
{
    Installed,         ///< a new database: tables, routines and the version row created
    AlreadyInstalled,  ///< the version was already there; only missing tables were created
};

/// Creates the server's database objects that exist before the server first
/// starts: the base tables of every data family, the reporting tables of the
/// built-in star schema, their seed rows, the stored
/// routines of the engine's routine script and the finished version row. Runs
/// on the caller's connection and commits; refuses (runtime error, nothing
/// changed) a database whose latest finished version is another one.
/// Idempotent: a second run creates only what is missing.
InstallOutcome InstallDatabase(otl_connect& connection,
                               Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

/// The latest finished base-schema version of the database, 0 when the
/// version table holds no finished row, -1 when there is no version table.
std::int32_t ReadInstalledVersion(otl_connect& connection,
                                  Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

/// The base-table script of an engine (MySQL statements, or SQL Server
/// batches separated by GO lines).
const std::string& GetTablesScript(Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

}  // namespace Brix::Database::Installer
