/*
 * Holds the refresh token table to one column list on both database engines. The first test
 * installs into a scratch database, reads the catalog back as one line of text and compares it
 * with text built from kColumns, then drops the table and installs again. The second test needs no
 * SQL Server: it cuts the generated script into batches and searches the table's batch for the
 * same columns. A column change therefore has to reach kColumns, the installer's statements and
 * the SQL Server script together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/installer/DatabaseInstaller.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/SqlServerScriptCheck.h"

namespace
{
using namespace Brix::Database::Installer;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CScratchDatabase;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryText;

// Goes unescaped into SQL text and search strings, so it has to stay a plain identifier.
constexpr const char* kTable = "tbl_authentication_refresh_token_data";

// Each column as MariaDB reports its type and as the SQL Server script
// declares it; both engines must hold what the statements bind.
struct Column
{
    const char* name;
    const char* mysql;
    const char* mssql;
};
// The order is part of the expectation: the catalog query sorts by ORDINAL_POSITION, and the
// script search moves forward from one entry to the next.
const std::vector<Column> kColumns = {
    {"user_uuid", "binary(16) NO", "binary(16) NOT NULL"},
    {"session_uuid", "binary(16) NO", "binary(16) NOT NULL"},
    {"token_hash", "binary(32) NO", "binary(32) NOT NULL"},
    {"creation_time", "datetime NO", "datetime NOT NULL"},
    {"expiration_time", "datetime NO", "datetime NOT NULL"},
    {"locale", "varchar(31) YES", "nvarchar(31) NULL"},
    {"connected_from", "varchar(1023) YES", "nvarchar(1023) NULL"},
    {"user_agent", "varchar(1023) YES", "nvarchar(1023) NULL"},
    {"two_factor_auth_performed", "int(11) NO", "int NOT NULL DEFAULT 0"},
};

// Connects anew for each call, with auto-commit off (the 0), and logs off before returning, so the
// queries that follow see what the installer left in the database and not the state of an open
// session.
InstallOutcome Install(const std::string& connectionString)
{
    otl_connect db;
    db.rlogon(connectionString.c_str(), 0);
    const auto outcome = InstallDatabase(db, DatabaseType::MySQL);
    db.logoff();
    return outcome;
}

// Gives one entry per column, joined by commas, as in "user_uuid binary(16) NO,session_uuid
// binary(16) NO". A missing table has no rows to join, and the test expects that to come back as
// empty text.
std::string ColumnsOf(const std::string& cs)
{
    return QueryText(cs,
                     "SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE, ' ', IS_NULLABLE) ORDER BY "
                     "ORDINAL_POSITION) FROM information_schema.columns WHERE TABLE_SCHEMA = DATABASE() AND "
                     "TABLE_NAME = '" +
                         std::string(kTable) + "'");
}

// "index:column:non-unique" in index and column order.
std::string IndexesOf(const std::string& cs)
{
    return QueryText(cs,
                     "SELECT GROUP_CONCAT(CONCAT(INDEX_NAME, ':', COLUMN_NAME, ':', NON_UNIQUE) ORDER BY "
                     "INDEX_NAME, SEQ_IN_INDEX) FROM information_schema.statistics WHERE TABLE_SCHEMA = "
                     "DATABASE() AND TABLE_NAME = '" +
                         std::string(kTable) + "'");
}

// Joins name and type exactly as the query in ColumnsOf does. The separator goes in front of each
// entry but the first, so the text has no trailing comma and can be compared as a whole.
std::string ExpectedMySqlColumns()
{
    std::string text;
    for (const Column& column : kColumns)
        text += (text.empty() ? "" : ",") + std::string(column.name) + " " + column.mysql;
    return text;
}

// The last part is NON_UNIQUE, so 1 marks a plain index and 0 a unique one. A two-column index
// gives two entries, in key order. The comparison is exact, so a further index on the table, a
// primary key included, would fail the test.
constexpr const char* kExpectedIndexes =
    "ix_authentication_refresh_token_user_expiration:user_uuid:1,"
    "ix_authentication_refresh_token_user_expiration:expiration_time:1,"
    "ux_authentication_refresh_token_hash:token_hash:0";

TEST(RefreshTokenTableTest, NewDatabaseHasTheTableAndAnExistingOneWithoutItGetsIt)
{
    CScratchDatabase db("brixinst_refresh");
    const auto& cs = db.ConnectionString();
    ASSERT_EQ(Install(cs), InstallOutcome::Installed);
    EXPECT_EQ(ColumnsOf(cs), ExpectedMySqlColumns());
    EXPECT_EQ(IndexesOf(cs), kExpectedIndexes);

    // A database installed before the table existed: installing again on it
    // adds the table and leaves the version as it is.
    ExecuteOn(cs, std::string("DROP TABLE ") + kTable);
    // Proves that the drop took effect; without this the checks after the second install could
    // pass on the old table.
    ASSERT_EQ(ColumnsOf(cs), "");
    EXPECT_EQ(Install(cs), InstallOutcome::AlreadyInstalled);
    EXPECT_EQ(ColumnsOf(cs), ExpectedMySqlColumns());
    EXPECT_EQ(IndexesOf(cs), kExpectedIndexes);
    // The count is cast because the helper returns text. A second version row would mean that the
    // repeated install had recorded itself as a new one.
    EXPECT_EQ(QueryText(cs, "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_database_version"), "1");
}

TEST(RefreshTokenTableTest, SqlServerScriptCreatesTheSameColumnsAndIndexesOnce)
{
    const std::string script = GetTablesScript(DatabaseType::MSSQL);
    std::vector<std::string> batches;
    // The " (" after the name keeps out a table whose name merely begins with this one.
    for (const std::string& batch : Brix::Testing::SqlServerBatches(script))
        if (batch.find(std::string("CREATE TABLE dbo.") + kTable + " (") != std::string::npos)
            batches.push_back(batch);
    // Has to stop the test on failure, since front() on an empty vector is undefined.
    ASSERT_EQ(batches.size(), 1u);
    const std::string& batch = batches.front();
    EXPECT_THAT(batch, ::testing::HasSubstr(std::string("IF OBJECT_ID('dbo.") + kTable + "', 'U') IS NULL"));

    std::size_t at = 0;
    for (const Column& column : kColumns)
    {
        SCOPED_TRACE(column.name);
        // The leading tab and the closing comma and line feed make this a match of the whole line,
        // so a longer type or an additional default does not pass as a prefix.
        const std::string line = "\t" + std::string(column.name) + " " + column.mssql + ",\n";
        const std::size_t found = batch.find(line, at);
        ASSERT_NE(found, std::string::npos) << batch;
        // The next search starts behind this match, which turns a column in the wrong place into a
        // failure.
        at = found + line.size();
    }
    EXPECT_THAT(batch,
                ::testing::HasSubstr("CONSTRAINT ux_authentication_refresh_token_hash UNIQUE (token_hash)"));
    EXPECT_THAT(batch,
                ::testing::HasSubstr(
                    "INDEX ix_authentication_refresh_token_user_expiration (user_uuid, expiration_time)"));
    // The batch cut leaves the table's statement alone in its batch.
    EXPECT_EQ(batch.find("CREATE TABLE"), batch.rfind("CREATE TABLE"));
}

}  // namespace
