// Databases copied from the installed template hold what a new installation
// creates, each on its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>

#include "database/installer/DatabaseInstaller.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/TestDatabase.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CScratchDatabase;
using Brix::Testing::ResultRows;
using Brix::Testing::RowsText;

// What an installation leaves in the database, each part as text: every
// table's definition and rows, every routine and view (with the database's
// own name taken out of the view texts) and the version rows without their
// times.
std::map<std::string, std::string> Contents(const CScratchDatabase& database)
{
    otl_connect connection;
    connection.rlogon(database.ConnectionString().c_str(), 0);
    const std::string schema = "'" + database.Name() + "'";
    std::map<std::string, std::string> contents;
    // The filter on base tables keeps views out, which get a part of their own below. The query
    // needs no ORDER BY because the map sorts the parts by key.
    for (const auto& table : ResultRows(
             connection, "SELECT TABLE_NAME FROM information_schema.tables WHERE TABLE_SCHEMA = " + schema +
                             " AND TABLE_TYPE = 'BASE TABLE'"))
    {
        const std::string name = table.at(0);
        // The first column of the result repeats the table's name; the second is the CREATE
        // statement.
        contents["definition " + name] =
            ResultRows(connection, "SHOW CREATE TABLE `" + name + "`").at(0).at(1);
        // One checksum stands for all rows of a table, which keeps the comparison short. The
        // version table is skipped because its times differ between installations and would change
        // the checksum.
        if (name != "tbl_database_version")
            contents["rows " + name] = ResultRows(connection, "CHECKSUM TABLE `" + name + "`").at(0).at(1);
    }
    // RowsText makes one text of all rows, so the order must be fixed here, or equal databases
    // could give different texts.
    contents["routines"] = RowsText(
        ResultRows(connection,
                   "SELECT ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER, SQL_DATA_ACCESS, IS_DETERMINISTIC, "
                   "ROUTINE_DEFINITION FROM information_schema.routines WHERE ROUTINE_SCHEMA = " +
                       schema + " ORDER BY ROUTINE_NAME"));
    contents["parameters"] = RowsText(ResultRows(
        connection,
        "SELECT SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_MODE, PARAMETER_NAME, DTD_IDENTIFIER FROM "
        "information_schema.parameters WHERE SPECIFIC_SCHEMA = " +
            schema + " ORDER BY SPECIFIC_NAME, ORDINAL_POSITION"));
    // View definitions name their tables with the database in front, so two equal databases would
    // differ. With a database called db, `db`.`t` becomes ``.`t` and compares equal.
    contents["views"] = RowsText(
        ResultRows(connection, "SELECT TABLE_NAME, REPLACE(VIEW_DEFINITION, " + schema +
                                   ", '') FROM information_schema.views WHERE TABLE_SCHEMA = " + schema +
                                   " ORDER BY TABLE_NAME"));
    // The finishing time is reduced to whether there is one, 1 or 0, so that only the state of
    // each version row is compared.
    contents["versions"] = RowsText(ResultRows(
        connection,
        "SELECT id, target_version, process_finished IS NOT NULL FROM tbl_database_version ORDER BY id"));
    connection.logoff();
    return contents;
}

// Fills an empty database in one of two ways, by copying the template or by a real installation,
// so that the test can compare the results.
void Fill(const CScratchDatabase& database, bool fromTemplate)
{
    otl_connect connection;
    connection.rlogon(database.ConnectionString().c_str(), 0);
    if (fromTemplate)
        Brix::Testing::InstallFromTemplate(connection);
    else
        Brix::Database::Installer::InstallDatabase(connection, DatabaseType::MySQL);
    connection.logoff();
}

TEST(InstalledTemplateTest, ACopyHoldsWhatANewInstallationCreatesWhateverEarlierCopiesWentThrough)
{
    CScratchDatabase installed("brixtpl_installed");
    Fill(installed, false);
    const auto expected = Contents(installed);
    // Guards against a comparison of almost nothing. Four parts are fixed and each table adds two,
    // except the version table with one, so n tables give 2n + 3 parts: 48 tables give 99 and
    // fail, 49 give 101 and pass.
    ASSERT_GT(expected.size(), 100u);

    // An earlier copy is changed in every way a test changes its database.
    CScratchDatabase earlier("brixtpl_earlier");
    Fill(earlier, true);
    Brix::Testing::ExecuteOn(earlier.ConnectionString(),
                             "INSERT INTO tbl_key_value_pairs VALUES ('brixtpl', 'written by a test')");
    Brix::Testing::ExecuteOn(earlier.ConnectionString(), "DELETE FROM tbld_cause");
    Brix::Testing::ExecuteOn(earlier.ConnectionString(), "DROP TABLE tbl_policies");
    Brix::Testing::ExecuteOn(earlier.ConnectionString(), "DROP PROCEDURE usp_wakeup_get");

    // This copy is made only after the earlier one was changed. If those changes had reached the
    // template, they would show up here.
    CScratchDatabase copy("brixtpl_copy");
    Fill(copy, true);
    const auto copied = Contents(copy);
    for (const auto& [part, text] : expected)
    {
        SCOPED_TRACE(part);
        const auto found = copied.find(part);
        // Stops before found is dereferenced below when the copy lacks the part.
        ASSERT_NE(found, copied.end());
        EXPECT_EQ(found->second, text);
    }
    // The loop only finds parts that are missing or different; equal sizes rule out additional
    // ones in the copy.
    EXPECT_EQ(copied.size(), expected.size());

    otl_connect connection;
    connection.rlogon(copy.ConnectionString().c_str(), 0);
    // The installer's own version check must accept the copy as a finished installation, not just
    // find the same rows in it.
    EXPECT_EQ(Brix::Database::Installer::ReadInstalledVersion(connection, DatabaseType::MySQL),
              Brix::Database::Installer::kInstalledDatabaseVersion);
    connection.logoff();
}

// A fill that writes the finished version row only, counting its runs.
struct CountingFill
{
    int runs = 0;
    void operator()(otl_connect& connection)
    {
        ++runs;
        // The CREATE has no IF NOT EXISTS, so a second run succeeds only in a database where the
        // old table is gone.
        connection.direct_exec(
            "CREATE TABLE tbl_database_version (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, target_version "
            "INT NOT NULL, process_started DATETIME NULL, process_finished DATETIME NULL)");
        connection.direct_exec(
            ("INSERT INTO tbl_database_version (target_version, process_finished) VALUES (" +
             std::to_string(Brix::Database::Installer::kInstalledDatabaseVersion) + ", NOW())")
                .c_str());
        connection.commit();
    }
};

TEST(InstalledTemplateTest, ADatabaseIsFilledOnceAndAnUnfinishedOneIsMadeAnew)
{
    // The process id keeps test runs that share a server from using the same database.
    const std::string name =
        Brix::Testing::BuildDatabaseName("brixtpl_ensure_" + std::to_string(::getpid()) + "_");
    const std::string connectionString = Brix::Testing::TestConnectionStringFor(name);
    CountingFill fill;
    // The lambda refers to fill instead of passing it on, so the runs are counted in this object
    // and not in a copy of it.
    const auto ensure = [&]
    { Brix::Testing::EnsureInstalledDatabase(name, [&](otl_connect& connection) { fill(connection); }); };
    ensure();
    // The second call finds a finished version row and must not fill again.
    ensure();
    EXPECT_EQ(fill.runs, 1);

    // A fill that stopped before its version row: made anew, leftovers gone.
    Brix::Testing::ExecuteOn(connectionString, "CREATE TABLE leftover (n INT)");
    // Clearing the finishing time makes the installation look interrupted, while the leftover
    // table shows whether the database is really dropped or merely filled again.
    Brix::Testing::ExecuteOn(connectionString, "UPDATE tbl_database_version SET process_finished = NULL");
    ensure();
    EXPECT_EQ(fill.runs, 2);
    EXPECT_EQ(Brix::Testing::QueryText(connectionString,
                                       "SELECT CAST(COUNT(*) AS CHAR) FROM information_schema.tables WHERE "
                                       "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'leftover'"),
              "0");
    // The database made anew counts as finished, so this call leaves the number of runs at 2.
    ensure();
    EXPECT_EQ(fill.runs, 2);
    // No CScratchDatabase holds this name, so the test drops the database itself, over a
    // connection that does not use it.
    Brix::Testing::ExecuteOn(Brix::Testing::TestConnectionString(), "DROP DATABASE `" + name + "`");
}

}  // namespace
