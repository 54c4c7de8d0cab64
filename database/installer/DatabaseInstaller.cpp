/*
 * Brings a database to one fixed base-schema version and reads back which version it holds.
 * InstallDatabase checks the version before its first write, then creates missing tables and
 * initial settings in every accepted case, and replaces views and routines only when the version
 * is not yet recorded. The finished version row is written last, so a run that stops earlier still
 * counts as unfinished and the next run repeats the steps. Everything runs on the caller's
 * connection, with SQL and a tokenizer chosen by engine.
 */
#include "database/installer/DatabaseInstaller.h"

#include "database/installer/StarSchemaTables.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/installer/LogQueueTable.h"
#include "database/mappers/ConfigMapper.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/routines/RoutineScripts.h"
#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/ScriptRunner.h"
#include "database/setup/SqlServerStreamTokenizer.h"

namespace Brix::Database::Installer
{
// Generated from database/installer/tables/.
const std::string& GetMySqlTablesScript();
const std::string& GetMsSqlTablesScript();
}  // namespace Brix::Database::Installer

namespace Brix::Database::Installer
{

namespace
{
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
namespace Framework = Brix::Setup::Common::Database::Framework;

// Callers treat every type other than MySQL as SQL Server.
bool IsMySql(DatabaseType type)
{
    return type == DatabaseType::MySQL;
}

// The query must yield a single whole number. A result without rows counts as 0.
long long ReadCount(otl_connect& connection, const char* sql)
{
    otl_nocommit_stream stream(1, sql, connection);
    long long count = 0;
    if (!stream.eof())
        stream >> count;
    return count;
}

// The tokenizer must match the script's engine, because the two dialects separate their statements
// differently. Each run gets a new one, so no half-read state passes from one script to the next.
void RunWithTokenizer(const std::string& script, DatabaseType type, otl_connect& connection)
{
    if (IsMySql(type))
    {
        Framework::MySQL::CMysqlStreamTokenizer tokenizer;
        Framework::RunScript(script, tokenizer, connection);
    }
    else
    {
        Framework::SQLServer::CSqlServerStreamTokenizer tokenizer;
        Framework::RunScript(script, tokenizer, connection);
    }
}

// Routines left by an installation that stopped part-way would make the
// script's CREATE statements fail; a new database has none to drop.
void DropRoutinesAndViews(otl_connect& connection, DatabaseType type)
{
    // All names are collected before the first drop, so the catalogue is not being read while it
    // changes. Views go first because a view may depend on a function.
    std::vector<std::string> procedures, functions, views;
    if (IsMySql(type))
    {
        // MySQL's information_schema covers all databases of the server. Without the database()
        // condition the list would name routines of other databases.
        Framework::ReadNameList(
            "SELECT ROUTINE_NAME FROM information_schema.routines WHERE "
            "ROUTINE_SCHEMA=database() AND ROUTINE_TYPE='PROCEDURE' ;",
            connection, procedures);
        Framework::ReadNameList(
            "SELECT ROUTINE_NAME FROM information_schema.routines WHERE "
            "ROUTINE_SCHEMA=database() AND ROUTINE_TYPE='FUNCTION' ;",
            connection, functions);
        Framework::ReadNameList(
            "SELECT TABLE_NAME FROM information_schema.views WHERE TABLE_SCHEMA = Database();", connection,
            views);
        Framework::ExecuteForEachName("DROP VIEW %1%", connection, views, type);
        Framework::ExecuteForEachName("DROP FUNCTION %1%", connection, functions, type);
        Framework::ExecuteForEachName("DROP PROCEDURE %1%", connection, procedures, type);
    }
    else
    {
        // SQL Server's information_schema covers the current database only, so the schema is the
        // filter here, and the drops below name the same dbo schema.
        Framework::ReadNameList(
            "select ROUTINE_NAME from information_schema.routines WHERE ROUTINE_TYPE = "
            "'PROCEDURE' AND  ROUTINE_SCHEMA='dbo';",
            connection, procedures);
        Framework::ReadNameList(
            "select ROUTINE_NAME from information_schema.routines WHERE ROUTINE_TYPE = "
            "'FUNCTION' AND  ROUTINE_SCHEMA='dbo';",
            connection, functions);
        Framework::ReadNameList("select TABLE_NAME from information_schema.views WHERE TABLE_SCHEMA='dbo';",
                                connection, views);
        Framework::ExecuteForEachName("DROP VIEW dbo.%1%", connection, views, type);
        Framework::ExecuteForEachName("DROP FUNCTION dbo.%1%", connection, functions, type);
        Framework::ExecuteForEachName("DROP PROCEDURE dbo.%1%", connection, procedures, type);
    }
}

// The server cannot start without stored settings. A new installation gets
// the defaults with crash reports and telemetry off, so nothing leaves the
// machine until an administrator turns it on; settings already stored stay.
void WriteInitialServerSettings(otl_connect& connection, DatabaseType type)
{
    namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
    // An empty value means that nothing is stored yet. Without this return, each later run would
    // overwrite the administrator's settings with the defaults.
    if (!Brix::Database::Common::DAL::OdbcOtl::ReadKeyValue(connection, type, Server::CConfigMapper::kKey)
             .empty())
        return;
    Brix::Common::DataDefinition::Settings::ServerSettings settings;
    // Asking for the mutable submessage marks it as present, so the serialized value is not empty
    // even though the flag is false. The next run therefore finds stored settings and leaves them
    // alone.
    settings.mutable_telemetry()->set_send_crash_report_and_telemetry(false);
    Brix::Database::Common::DAL::OdbcOtl::UpsertKeyValue(connection, type, Server::CConfigMapper::kKey,
                                                         settings.SerializeAsString());
}

}  // namespace

const std::string& GetTablesScript(DatabaseType type)
{
    return IsMySql(type) ? GetMySqlTablesScript() : GetMsSqlTablesScript();
}

std::int32_t ReadInstalledVersion(otl_connect& connection, DatabaseType type)
{
    // The catalogue is asked first, because selecting from a missing version table would raise an
    // error instead of giving -1.
    const char* tableQuery =
        IsMySql(type) ? "SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = DATABASE() AND "
                        "TABLE_NAME = 'tbl_database_version'"
                      : "SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = 'dbo' AND "
                        "TABLE_NAME = 'tbl_database_version'";
    if (ReadCount(connection, tableQuery) == 0)
        return -1;
    // Rows without a finish time are skipped: with row 1 finished at 13104 and row 2 unfinished,
    // max(id) is 1 and the answer is 13104. With no finished row, max(id) is NULL, nothing matches
    // and the version stays 0.
    otl_nocommit_stream stream(
        1,
        "SELECT target_version FROM tbl_database_version where id=(SELECT max(id) FROM "
        "tbl_database_version where process_finished IS NOT NULL); ",
        connection);
    int version = 0;
    if (!stream.eof())
        stream >> version;
    return version;
}

InstallOutcome InstallDatabase(otl_connect& connection, DatabaseType type)
{
    const std::int32_t found = ReadInstalledVersion(connection, type);
    // Both -1 (no version table) and 0 (no finished row) pass and lead to a full installation. Any
    // other version, older or newer, is refused: 13103 and 13105 both throw here, before the first
    // write.
    if (found > 0 && found != kInstalledDatabaseVersion)
        throw std::runtime_error("The database holds version " + std::to_string(found) +
                                 "; this installation creates version " +
                                 std::to_string(kInstalledDatabaseVersion) + ". Nothing was changed.");

    // Creates what is missing; tables that exist keep their rows.
    RunWithTokenizer(GetTablesScript(type), type, connection);
    // Like the scripts around it, this also runs on a database that is already at the version, so
    // a table that has gone missing comes back.
    CreateStarSchemaTables(connection, type);
    RunWithTokenizer(GetLogQueueTableScript(type), type, connection);
    // Stays behind the table scripts, since it reads and writes a stored row and needs the table
    // for it.
    WriteInitialServerSettings(connection, type);
    // Existing routines are kept and no second version row is added. The commit is still needed
    // for the settings row that may just have been written.
    if (found == kInstalledDatabaseVersion)
    {
        connection.commit();
        return InstallOutcome::AlreadyInstalled;
    }

    DropRoutinesAndViews(connection, type);
    RunWithTokenizer(IsMySql(type) ? Brix::Database::Routines::GetMySqlRoutineScript()
                                   : Brix::Database::Routines::GetMsSqlRoutineScript(),
                     type, connection);
    {
        // Start and finish are set together, so the row counts as finished at once. It must stay
        // behind the routine script: once it exists, later runs skip the routines, and a failure
        // there would never be made good.
        const char* insert =
            IsMySql(type)
                ? "INSERT INTO tbl_database_version (target_version, process_started, process_finished) "
                  "VALUES (:v<int>, NOW(), NOW())"
                : "INSERT INTO dbo.tbl_database_version (target_version, process_started, "
                  "process_finished) VALUES (:v<int>, GETUTCDATE(), GETUTCDATE())";
        otl_nocommit_stream stream(1, insert, connection);
        stream << static_cast<int>(kInstalledDatabaseVersion);
        // Sends the row before the commit; the enclosing block also closes the stream first.
        stream.flush();
    }
    connection.commit();
    return InstallOutcome::Installed;
}

}  // namespace Brix::Database::Installer
