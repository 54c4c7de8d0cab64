/*
 * Gives tests an installed database by copying a template that is installed once for each build of
 * the program. InstallFromTemplate has EnsureInstalledDatabase create and fill the template if
 * needed, then copies its tables and rows and runs the routine script on the caller's connection.
 * A named server lock keeps processes that start together from building the same template twice.
 * The version row is written last, so its presence tells a finished database from an interrupted
 * one.
 */
#include "database/testing/InstalledTemplate.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "database/installer/DatabaseInstaller.h"
#include "database/odbc/OtlConnect.h"
#include "database/routines/RoutineScripts.h"
#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/ScriptRunner.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

// Seconds a session waits for a lock that a session of another process holds.
constexpr int kLockWaitSeconds = 600;

// The version table marks a finished installation, so its rows are copied last.
constexpr const char* kVersionTable = "tbl_database_version";

// MySQL reads a doubled backtick inside a quoted name as one, so a name that contains one cannot
// end the quoting early.
std::string Quoted(const std::string& identifier)
{
    std::string quoted = "`";
    for (const char c : identifier)
        quoted += c == '`' ? std::string("``") : std::string(1, c);
    return quoted + "`";
}

// The target has no database name and so lies in the connection's current database. SELECT * needs
// the same columns in the same order on both sides, which holds because the target was created
// with LIKE.
void CopyRows(otl_connect& connection, const std::string& source, const std::string& table)
{
    connection.direct_exec(
        ("INSERT INTO " + Quoted(table) + " SELECT * FROM " + Quoted(source) + "." + Quoted(table)).c_str());
}

// Copies the installed database `source` into the connection's empty one.
// CREATE TABLE ... LIKE keeps columns, keys, engine, character set and
// partitions; the views are not copied, since their stored text names the
// source's tables: the routine script makes them anew with the routines.
void CopyInstalledDatabase(const std::string& source, otl_connect& connection)
{
    std::vector<std::string> tables;
    for (const auto& row :
         ResultRows(connection, "SELECT TABLE_NAME FROM information_schema.tables WHERE TABLE_SCHEMA = '" +
                                    source + "' AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"))
        tables.push_back(row.at(0));
    // An unknown schema name gives no rows instead of an error, so without this check a missing
    // template would pass for an empty one.
    if (tables.empty())
        throw std::runtime_error("the installed template database " + source + " holds no tables");
    for (const auto& table : tables)
        connection.direct_exec(
            ("CREATE TABLE " + Quoted(table) + " LIKE " + Quoted(source) + "." + Quoted(table)).c_str());
    // The version table exists by now but stays empty while the other rows and the routines are
    // made.
    for (const auto& table : tables)
        if (table != kVersionTable)
            CopyRows(connection, source, table);
    Brix::Setup::Common::Database::Framework::MySQL::CMysqlStreamTokenizer tokenizer;
    Brix::Setup::Common::Database::Framework::RunScript(Brix::Database::Routines::GetMySqlRoutineScript(),
                                                        tokenizer, connection);
    // Only this row makes the copy count as finished. MySQL commits implicitly at each CREATE
    // TABLE, so a rollback could not undo a partial copy; the order has to mark it instead.
    CopyRows(connection, source, kVersionTable);
    connection.commit();
}

}  // namespace

std::string BuildDatabaseName(const std::string& prefix)
{
    // The link /proc/self/exe points to the running program, which ties this to Linux.
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    const auto written = std::filesystem::last_write_time(program).time_since_epoch().count();
    const auto digest = std::hash<std::string>()(program.string() + "@" + std::to_string(written));
    // Sixteen digits, padded with zeros, and the terminator. The prefix brix_template_ thus gives
    // a name of 30 characters, and 38 with the _install suffix of its lock, within MySQL's limit
    // of 64 for both.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016zx", digest);
    return prefix + hex;
}

void TakeServerLock(otl_connect& connection, const std::string& lock)
{
    // GET_LOCK gives 1 when the lock is granted, 0 after the timeout and NULL on an error, so
    // anything but a single 1 is a failure.
    const auto rows = ResultRows(connection, "SELECT CAST(GET_LOCK('" + lock + "', " +
                                                 std::to_string(kLockWaitSeconds) + ") AS SIGNED)");
    if (rows.size() != 1 || rows.front() != ResultRow{"1"})
        throw std::runtime_error("the test database lock " + lock + " was not granted");
}

void EnsureInstalledDatabase(const std::string& name, const std::function<void(otl_connect&)>& fill)
{
    const std::string base = TestConnectionString();
    const std::string connectionString = TestConnectionStringFor(name);
    otl_connect server;
    // Logs on with the base connection string, because the named database may not exist yet. This
    // session holds the lock and so has to stay open until the fill is done.
    server.rlogon(base.c_str(), 1);
    // The lock comes before the look at the schema: otherwise two processes could both find the
    // database missing, and one would drop what the other is filling.
    TakeServerLock(server, name + "_install");
    bool installed = false;
    if (!ResultRows(server,
                    "SELECT schema_name FROM information_schema.schemata WHERE schema_name='" + name + "'")
             .empty())
    {
        otl_connect connection;
        connection.rlogon(connectionString.c_str(), 0);
        // A database of another version counts as not installed too and is built again below.
        installed = Brix::Database::Installer::ReadInstalledVersion(connection, DatabaseType::MySQL) ==
                    Brix::Database::Installer::kInstalledDatabaseVersion;
        // Ends the transaction that read the version; its metadata lock would otherwise hold up
        // the DROP DATABASE.
        connection.logoff();
    }
    if (!installed)
    {
        // A database left by a fill that stopped part-way is made anew.
        ExecuteOn(base, "DROP DATABASE IF EXISTS " + Quoted(name));
        ExecuteOn(base, "CREATE DATABASE " + Quoted(name) + " CHARACTER SET utf8mb4");
        otl_connect connection;
        connection.rlogon(connectionString.c_str(), 0);
        fill(connection);
        connection.logoff();
    }
    server.logoff();
}

void InstallFromTemplate(otl_connect& connection)
{
    static const std::string source = BuildDatabaseName("brix_template_");
    static std::once_flag ensured;
    // Other threads wait here until the template is ready. If the installation throws, the flag
    // stays unset and the next call tries again.
    std::call_once(
        ensured,
        []
        {
            EnsureInstalledDatabase(
                source, [](otl_connect& templateConnection)
                { Brix::Database::Installer::InstallDatabase(templateConnection, DatabaseType::MySQL); });
        });
    CopyInstalledDatabase(source, connection);
}

void InstallFromTemplate(const std::string& connectionString)
{
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    InstallFromTemplate(connection);
    connection.logoff();
}

}  // namespace Brix::Testing
