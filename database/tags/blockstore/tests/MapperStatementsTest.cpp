/*
 * Pins the exact SQL text used by the tag store's mapper and its installer, without a database
 * connection. The statement builders put a table name into the text, so they accept just the two
 * frame tables. Batch inserts join a prefix with the list from BuildInsertValuesList, while
 * GetDecoratedStatement adapts the shared key-value statements to the database type. The last test
 * looks for the store's table definitions in the SQL Server script.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "database/dal/TemporaryTableBatch.h"
#include "database/dialect/SqlHelpers.h"
#include "database/installer/DatabaseInstaller.h"
#include "database/tags/blockstore/MapperStatements.h"

namespace
{

namespace Statements = Brix::Database::Common::DAL::OdbcOtl::Server::TagsStatements;
using Brix::Database::Common::DAL::OdbcOtl::BuildInsertValuesList;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::GetDecoratedStatement;
using testing::HasSubstr;

TEST(TagsMapperStatementsTest, FrameStatementsTakeOnlyTheTwoFrameTables)
{
    EXPECT_EQ(Statements::SelectFrames("tbl_tags_zag"),
              "SELECT frame, blockindex, blockdata FROM tbl_tags_zag order by frame, blockindex");
    EXPECT_EQ(Statements::DeleteFrame("tbl_tags_zig"),
              "DELETE FROM tbl_tags_zig WHERE frame = :p1<char[255]>");
    EXPECT_EQ(Statements::TruncateFrames("tbl_tags_zig"), "TRUNCATE TABLE tbl_tags_zig");
    // A table name cannot be bound as a parameter, so the builders compare it exactly before
    // putting it into the SQL. The list has a table of another kind, a different case, an appended
    // second statement, the empty string and a trailing space.
    for (const std::string table :
         {"tbl_tags_data", "TBL_TAGS_ZIG", "tbl_tags_zig; DROP TABLE tbl_tags_data", "", "tbl_tags_zig "})
    {
        EXPECT_THROW(Statements::SelectFrames(table), std::runtime_error) << table;
        EXPECT_THROW(Statements::DeleteFrame(table), std::runtime_error) << table;
        EXPECT_THROW(Statements::InsertFramePrefix(table), std::runtime_error) << table;
        EXPECT_THROW(Statements::TruncateFrames(table), std::runtime_error) << table;
    }
}

TEST(TagsMapperStatementsTest, BatchInsertsNumberTheirPlaceholdersByColumnAndRow)
{
    // A placeholder is named :column_row, with columns counted from 0 and rows from 1; the last of
    // two rows by three columns is :2_2. The suffix in angle brackets is the type that is bound.
    EXPECT_EQ(
        Statements::InsertFramePrefix("tbl_tags_zig") + BuildInsertValuesList(2, Statements::kFrameColumns),
        "INSERT INTO tbl_tags_zig (frame, blockindex, blockdata) VALUES "
        "(:0_1<char[255]>,:1_1<int>,:2_1<bigint>),(:0_2<char[255]>,:1_2<int>,:2_2<bigint>);");
    // The column count passed here must match the names in the prefix, or the values would not
    // line up with them.
    EXPECT_EQ(std::string(Statements::kInsertAttributesRemovedPrefix) +
                  BuildInsertValuesList(1, Statements::kInsertAttributeRemovedColumns),
              "INSERT INTO tbl_tags_attribute (column_name, column_id, epoch, removed) VALUES "
              "(:0_1<char[255]>,:1_1<int>,:2_1<bigint>,:3_1<int>);");
}

// The mapper reaches tbl_key_value_pairs through the shared key-value
// statements; on SQL Server they name the table with its schema.
TEST(TagsMapperStatementsTest, SqlServerFormsOfTheActivePassiveStatements)
{
    struct Case
    {
        const char* statement;
        const char* sqlServer;
    };
    // The columns are qualified by the table name, so the schema must go in front of each
    // qualifier as well as after FROM, UPDATE and INTO. Placeholders stay as they are.
    const Case cases[] = {
        {"SELECT tbl_key_value_pairs.pair_value FROM tbl_key_value_pairs WHERE tbl_key_value_pairs.pair_key "
         "= "
         ":p1<char[128]>;",
         "SELECT dbo.tbl_key_value_pairs.pair_value FROM dbo.tbl_key_value_pairs WHERE "
         "dbo.tbl_key_value_pairs.pair_key = :p1<char[128]>;"},
        {"SELECT tbl_key_value_pairs.pair_key FROM tbl_key_value_pairs WHERE tbl_key_value_pairs.pair_key = "
         ":p1<char[128]>;",
         "SELECT dbo.tbl_key_value_pairs.pair_key FROM dbo.tbl_key_value_pairs WHERE "
         "dbo.tbl_key_value_pairs.pair_key = :p1<char[128]>;"},
        {"UPDATE tbl_key_value_pairs SET tbl_key_value_pairs.pair_value = :p1<raw> WHERE "
         "tbl_key_value_pairs.pair_key = :p2<char[128]>;",
         "UPDATE dbo.tbl_key_value_pairs SET dbo.tbl_key_value_pairs.pair_value = :p1<raw> WHERE "
         "dbo.tbl_key_value_pairs.pair_key = :p2<char[128]>;"},
        {"INSERT INTO tbl_key_value_pairs VALUES(:p1<char[128]>, :p2<raw>);",
         "INSERT INTO dbo.tbl_key_value_pairs VALUES(:p1<char[128]>, :p2<raw>);"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetDecoratedStatement(DatabaseType::MSSQL, c.statement), c.sqlServer);
        // MySQL gets the statement unchanged, so the undecorated text is the common form.
        EXPECT_EQ(GetDecoratedStatement(DatabaseType::MySQL, c.statement), c.statement);
    }
}

TEST(TagsMapperStatementsTest, SqlServerTablesScriptCreatesTheStoreTables)
{
    const std::string& script = Brix::Database::Installer::GetTablesScript(DatabaseType::MSSQL);
    for (const std::string table : {"tbl_tags_data", "tbl_tags_metadata", "tbl_tags_attribute"})
        EXPECT_THAT(script, HasSubstr("CREATE TABLE dbo." + table + " (")) << table;
    // The binary collation makes SQL Server compare frame names by code point, so "Tag" and "tag"
    // are different frames.
    for (const std::string table : {"tbl_tags_zig", "tbl_tags_zag"})
    {
        EXPECT_THAT(script, HasSubstr("CREATE TABLE dbo." + table +
                                      " (\n\tframe nvarchar(255) COLLATE Latin1_General_100_BIN2 NOT NULL,\n"
                                      "\tblockindex int NOT NULL,\n\tblockdata bigint NOT NULL,"))
            << table;
    }
    // The primary key allows one row per data id.
    EXPECT_THAT(script, HasSubstr("\tdata_id int NOT NULL PRIMARY KEY,\n\tdata varbinary(max) NOT NULL\n"));
}

}  // namespace
