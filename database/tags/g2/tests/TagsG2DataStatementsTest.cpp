/*
 * Compares the SQL text built for the temporary table of row uuids, and for the delete that joins
 * it, with the exact statements expected for MySQL and SQL Server. No database is involved.
 */
#include <gtest/gtest.h>

#include "database/dal/TemporaryTable.h"
#include "database/tags/g2/TagsG2DataStatements.h"

namespace
{

namespace Statements = Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::Statements;
using Brix::Database::Common::DAL::OdbcOtl::CTemporaryTableStatements;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

// The Microsoft SQL Server forms, which only their text can check here.
TEST(TagsG2DataStatementsTest, TheTemporaryTableFormsOfBothDialects)
{
    // `table` is the name as the dialect needs it: SQL Server marks a temporary table by the
    // leading #, MySQL by the TEMPORARY keyword in the create statement.
    struct Case
    {
        DatabaseType type;
        const char* table;
        const char* create;
    };
    for (const Case& test :
         {Case{DatabaseType::MySQL, "_tmp_computer_connected",
               "CREATE TEMPORARY TABLE _tmp_computer_connected (row_uuid binary(16) NOT NULL);"},
          Case{DatabaseType::MSSQL, "#_tmp_computer_connected",
               "CREATE TABLE #_tmp_computer_connected ([row_uuid] [binary](16) NOT NULL);"}})
    {
        // Both cases pass the same unmarked name, so the # must come from QualifiedName.
        const CTemporaryTableStatements statements(
            test.type, std::string("_tmp_") + Statements::kTemporaryTableBaseName);
        EXPECT_EQ(statements.QualifiedName(), test.table);
        EXPECT_EQ(statements.CreateStatement(Statements::TemporaryTableColumns(test.type)), test.create);
        // The prefix ends at VALUES; the uuids have to be appended by the caller.
        EXPECT_EQ(Statements::TemporaryInsertPrefix(test.table),
                  std::string("INSERT INTO ") + test.table + " (row_uuid) VALUES");
        EXPECT_EQ(Statements::JoinedDelete(test.table),
                  std::string("DELETE Main FROM tbl_tags_g2_data AS Main JOIN ") + test.table +
                      " As Tmp ON Main.row_uuid = Tmp.row_uuid");
    }
}

}  // namespace
