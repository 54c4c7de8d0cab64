/*
 * Checks the MySQL and SQL Server scripts that create the stored routines, first as text and then
 * by running routines on a real server. The first two tests need no database: they look at
 * characters and lines, and split each script with the tokenizer of its own dialect. The other
 * tests share a fixture that gives each of them a new scratch database, installed from the
 * template, and one connection. They change data through Exec and read single values back through
 * Text, so the expectations compare strings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/routines/RoutineScripts.h"
#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/SqlServerStreamTokenizer.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace
{
using namespace Brix::Database::Routines;
using Brix::Testing::CScratchDatabase;
using Brix::Testing::QueryText;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Collects pieces until the tokenizer reports that there are no more. The tokenizer is changed by
// reading, so callers pass one that has not yet been used on another script.
std::vector<std::string> Pieces(const std::string& script,
                                Brix::Setup::Common::Database::Framework::ISqlStreamTokenizer& t)
{
    std::istringstream in(script);
    std::vector<std::string> pieces;
    std::string piece;
    while (t.GetNextStatement(in, piece))
        pieces.push_back(piece);
    return pieces;
}

// A line ends at "\n", which is dropped, and a final newline adds no extra line: "GO\n\n" gives
// "GO" and one empty line. A "\r" would stay in the line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The endings matter as much as the content: the MySQL text must finish with the delimiter set
// back to ";", and the SQL Server text with a GO that closes its last batch.
TEST(RoutineScriptTest, TextsKeepTheFormEachTokenizerNeeds)
{
    const std::string& mysql = GetMySqlRoutineScript();
    const std::string& mssql = GetMsSqlRoutineScript();
    // Compares addresses, not text: a second call must return the same object and not an equal
    // copy.
    EXPECT_EQ(&mysql, &GetMySqlRoutineScript());
    EXPECT_TRUE(mysql.ends_with("DELIMITER ;\n\n"));
    EXPECT_TRUE(mssql.ends_with("GO\n\n"));
    EXPECT_THAT(mssql, StartsWith("SET ANSI_NULLS ON\nGO\nSET QUOTED_IDENTIFIER ON\nGO\n"));
    // The whole line is compared, so a longer line that merely contains GO is allowed.
    for (const auto& line : Lines(mysql))
        EXPECT_NE(line, "GO");
    for (const auto& line : Lines(mssql))
        EXPECT_THAT(line, ::testing::Not(StartsWith("DELIMITER")));
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // the comparison with 0x80. ASSERT stops at the first bad character, where EXPECT would report
    // every one.
    for (const std::string* text : {&mysql, &mssql})
        for (char c : *text)
            ASSERT_TRUE(c != '\r' && static_cast<unsigned char>(c) < 0x80);
    // The first object of both scripts is the uuid conversion.
    EXPECT_LT(mysql.find("CREATE FUNCTION `ufn_uuid_str_to_binary`"),
              mysql.find("CREATE FUNCTION `ufn_uuid_str_to_id`"));
    // The bare "CREATE " finds the first object of whatever kind, so equal positions mean that
    // nothing is created before the conversion function.
    EXPECT_EQ(mysql.find("CREATE "), mysql.find("CREATE FUNCTION `ufn_uuid_str_to_binary`"));
    EXPECT_EQ(mssql.find("CREATE "), mssql.find("CREATE FUNCTION [dbo].[ufn_uuid_str_to_binary]"));
}

TEST(RoutineScriptTest, EveryMySqlPieceIsOneStatementAndEverySqlServerCreateIsAloneInItsBatch)
{
    Brix::Setup::Common::Database::Framework::MySQL::CMysqlStreamTokenizer mysql;
    for (const auto& piece : Pieces(GetMySqlRoutineScript(), mysql))
    {
        SCOPED_TRACE(piece.substr(0, 120));
        EXPECT_TRUE(piece.ends_with(";"));
        // A routine piece holds exactly one CREATE and ends with its END; a
        // view holds no ";" but its last.
        const auto create = piece.find("\nCREATE ");
        // The newline in the pattern restricts it to a CREATE at the start of a line. An indented
        // one inside a routine body, such as that of a temporary table, does not count as a second
        // object.
        if (create != std::string::npos)
        {
            EXPECT_EQ(piece.find("\nCREATE ", create + 1), std::string::npos);
            // For a view the first ";" must also be the last character. A routine body has
            // semicolons of its own, so there only the ending is checked.
            if (piece.find(" VIEW `", create) != std::string::npos)
                EXPECT_EQ(piece.find(';'), piece.size() - 1);
            else
                EXPECT_TRUE(piece.ends_with("END;"));
        }
    }
    Brix::Setup::Common::Database::Framework::SQLServer::CSqlServerStreamTokenizer mssql;
    for (const auto& batch : Pieces(GetMsSqlRoutineScript(), mssql))
    {
        SCOPED_TRACE(batch.substr(0, 120));
        const auto first = batch.find("CREATE ");
        // SQL Server accepts a procedure, function or view only as the sole statement of its
        // batch. Batches that contain CREATE TABLE are left out, because several CREATE statements
        // may stand together there.
        if (first != std::string::npos && batch.find("CREATE TABLE") == std::string::npos)
        {
            EXPECT_EQ(batch.find("CREATE ", first + 1), std::string::npos);
        }
    }
}

// The routines that the server relies on from its first start, run for real.
class RoutinesOnMariaDb : public ::testing::Test
{
protected:
    // The order is fixed: the database must exist before the logon, and the installation needs the
    // open connection. The 0 turns auto-commit off, which the rollback in the registration test
    // depends on.
    void SetUp() override
    {
        m_db = std::make_unique<CScratchDatabase>("brixroutines");
        m_connection.rlogon(m_db->ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(m_connection);
    }

    // Returns the first column of the first row and ignores further rows. No row at all gives an
    // empty string, just like an empty value. The value is read as a string, so the queries cast
    // numbers and dates to CHAR.
    std::string Text(const std::string& sql)
    {
        otl_nocommit_stream stream(1, sql.c_str(), m_connection);
        std::string value;
        if (!stream.eof())
            stream >> value;
        return value;
    }

    void Exec(const std::string& sql) { m_connection.direct_exec(sql.c_str()); }

    // Declared before the connection and so destroyed after it: the connection goes away while the
    // database object still exists.
    std::unique_ptr<CScratchDatabase> m_db;
    otl_connect m_connection;
};

TEST_F(RoutinesOnMariaDb, WakeUpCounterIsAKeyedStore)
{
    Exec("CALL usp_wakeup_set(ufn_uuid_str_to_binary('00000000-0000-0000-7002-000000000001'), 5)");
    Exec("CALL usp_wakeup_set(ufn_uuid_str_to_binary('00000000-0000-0000-7002-000000000001'), 6)");
    EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_wakeup"), "1");
    EXPECT_EQ(Text("SELECT CAST(`counter` AS CHAR) FROM tbl_wakeup"), "6");
    EXPECT_EQ(Text("SELECT HEX(`uuid`) FROM tbl_wakeup"), "00000000000000007002000000000001");
}

// The row is keyed by the object uuid. A second registration takes a new transaction id and
// version and overwrites type and operation, but the created columns stay as first written.
TEST_F(RoutinesOnMariaDb, ChangeRegistrationNumbersChangesAndKeepsTheFirstRegistration)
{
    Exec(
        "CALL usp_static_object_changes_register(UNHEX('11111111111111111111111111111111'), 40, NULL, "
        "'2024-01-07 10:00:00', 1)");
    // The call passes NULL, yet issuer_transaction_id reads 1, the id of the change itself.
    // CONCAT_WS skips NULLs, so a column left NULL would shorten the list and fail the comparison.
    EXPECT_EQ(Text("SELECT CONCAT_WS(',', transaction_id, object_version, issuer_transaction_id, "
                   "created_transaction_id, created_timestamp) FROM tbl_static_object_changes"),
              "1,1,1,1,2024-01-07 10:00:00");
    Exec(
        "CALL usp_static_object_changes_register(UNHEX('11111111111111111111111111111111'), 41, NULL, "
        "'2024-01-08 10:00:00', 2)");
    EXPECT_EQ(Text("SELECT CONCAT_WS(',', transaction_id, object_version, created_transaction_id, "
                   "created_timestamp, object_type, operation) FROM tbl_static_object_changes"),
              "2,2,1,2024-01-07 10:00:00,41,2");
    EXPECT_EQ(Text("SELECT CAST(last_transaction_id AS CHAR) FROM tbl_replication_last_transaction_id"), "2");
    // A rolled-back registration hands its id out again.
    m_connection.commit();
    // The commit just before ends the transaction of the first two registrations, so the rollback
    // discards this one alone. It had taken id 3, which the next registration then receives.
    Exec(
        "CALL usp_static_object_changes_register(UNHEX('22222222222222222222222222222222'), 40, NULL, NOW(), "
        "1)");
    m_connection.rollback();
    Exec(
        "CALL usp_static_object_changes_register(UNHEX('33333333333333333333333333333333'), 40, NULL, NOW(), "
        "1)");
    EXPECT_EQ(Text("SELECT CAST(transaction_id AS CHAR) FROM tbl_static_object_changes WHERE object_uuid = "
                   "UNHEX('33333333333333333333333333333333')"),
              "3");
}

TEST_F(RoutinesOnMariaDb, ObjectIdsAreMadeOncePerUuid)
{
    Exec("CALL usp_static_object_id_generate(UNHEX('AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA'))");
    Exec("CALL usp_static_object_id_generate(UNHEX('AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA'))");
    Exec("CALL usp_static_object_id_generate(UNHEX('BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB'))");
    EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_static_object_ids"), "2");
    EXPECT_EQ(Text("SELECT CAST(ufn_uuid_str_to_id('aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa') AS CHAR)"), "1");
    // An unknown uuid gives NULL, made visible by IFNULL, and is not given an id: the final count
    // of 3 covers only A, B and C.
    EXPECT_EQ(Text("SELECT IFNULL(ufn_uuid_str_to_id('cccccccc-aaaa-aaaa-aaaa-aaaaaaaaaaaa'), 'null')"),
              "null");
    // The routine takes no arguments and reads its uuids from this table. A temporary table
    // belongs to its connection, so it must be filled on the one that makes the call. C is listed
    // twice and A already has an id, so three input rows give two result rows and one new id.
    Exec("CREATE TEMPORARY TABLE ObjectCreationTemporary (object_uuid BINARY(16))");
    Exec(
        "INSERT INTO ObjectCreationTemporary VALUES (UNHEX('CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC')), "
        "(UNHEX('CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC')), (UNHEX('AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA'))");
    {
        // A routine answers with a result set: read it in implicit-select mode.
        Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream stream(
            1, "CALL usp_static_object_ids_get_many()", m_connection, true, 32768);
        int rows = 0;
        while (!stream.eof())
        {
            std::string uuid;
            int id = 0;
            stream >> uuid >> id;
            ++rows;
        }
        EXPECT_EQ(rows, 2);
    }
    EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_static_object_ids"), "3");
}

TEST_F(RoutinesOnMariaDb, IntervalFunctionsFollowTheirWeekAndPeriodRules)
{
    // Weeks start on Monday: 7 January 2024 is a Sunday and still belongs to the week of the 1st,
    // while Saturday the 13th belongs to that of the 8th.
    EXPECT_EQ(Text("SELECT CAST(ufn_create_week_interval('2024-01-07 12:00:00') AS CHAR)"),
              "2024-01-01 00:00:00");
    EXPECT_EQ(Text("SELECT CAST(ufn_create_week_interval('2024-01-13 12:00:00') AS CHAR)"),
              "2024-01-08 00:00:00");
    EXPECT_EQ(Text("SELECT CAST(ufn_create_month_interval('2024-02-17 12:30:00') AS CHAR)"),
              "2024-02-01 00:00:00");
    // The last two arguments of each call, a period of one day. A time at its start gives 1, at
    // its end 0, after its end 3, and NULL gives 2. With no start, a time after the end still
    // gives 3.
    const char* p = "'2024-01-01 00:00:00', '2024-01-02 00:00:00'";
    EXPECT_EQ(Text(std::string("SELECT CAST(ufn_interval_2('2024-01-01 00:00:00', ") + p + ") AS CHAR)"),
              "1");
    EXPECT_EQ(Text(std::string("SELECT CAST(ufn_interval_2('2024-01-02 00:00:00', ") + p + ") AS CHAR)"),
              "0");
    EXPECT_EQ(Text(std::string("SELECT CAST(ufn_interval_2(NULL, ") + p + ") AS CHAR)"), "2");
    EXPECT_EQ(Text(std::string("SELECT CAST(ufn_interval_2('2024-01-03 00:00:00', ") + p + ") AS CHAR)"),
              "3");
    EXPECT_EQ(Text("SELECT CAST(ufn_interval_2('2024-01-03 00:00:00', NULL, '2024-01-02 00:00:00') AS CHAR)"),
              "3");
}

TEST_F(RoutinesOnMariaDb, DropIndexIfExistsQuotesAndIgnoresMissingIndexes)
{
    Exec("CREATE TABLE t_idx (a INT, KEY ix_a (a))");
    Exec("CALL usp_drop_index_if_exists('t_idx', 'ix_missing')");
    // An unknown table is tolerated like an unknown index; an error would leave Exec as an
    // exception and fail the test.
    Exec("CALL usp_drop_index_if_exists('t_missing', 'ix_a')");
    // The statistics view has one row for each column of an index, so the one-column ix_a counts
    // as 1.
    EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS CHAR) FROM information_schema.statistics WHERE TABLE_SCHEMA = "
                   "DATABASE() "
                   "AND TABLE_NAME = 't_idx'"),
              "1");
    Exec("CALL usp_drop_index_if_exists('t_idx', 'ix_a')");
    EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS CHAR) FROM information_schema.statistics WHERE TABLE_SCHEMA = "
                   "DATABASE() "
                   "AND TABLE_NAME = 't_idx'"),
              "0");
}

}  // namespace
