/*
 * Fixes the SQL fragments that the three dialects produce for prefixes, paging, table names and
 * string literals. The tests call the dialects through references to the base class, so the
 * virtual overrides are what is being compared. Table names are built from the schema prefix, the
 * prefix for the table's kind and the bare name, while a reference uses the alias when there is
 * one.
 */
#include <gtest/gtest.h>

#include "database/dbquery/SQLDialect.h"
#include "database/dbquery/Table.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;

// The case tables below keep references to these members, so the object has to be declared before
// them and outlive them.
struct Dialects
{
    CSQLDialect mysql;
    CMSSQLDialect mssql;
    CPGSQLDialect accelerator;
};

TEST(SQLDialectTest, ConstantTextsOfEveryDialect)
{
    Dialects d;
    const struct
    {
        // A reference, since a copy into the base type would slice the object and lose its
        // overrides.
        const CSQLDialect& dialect;
        const char* functionPrefix;
        const char* tempPrefix;
        const char* globalTempPrefix;
        const char* schemaPrefix;
        const char* likeEscape;
        const char* hint;
        const char* castType;
    } cases[] = {
        {d.mysql, "", "", "", "", "", "", "SIGNED"},
        {d.mssql, "dbo.", "dbo.#", "dbo.##", "dbo.", "\\", " OPTION (FORCE ORDER)", "BIGINT"},
        {d.accelerator, "", "", "", "", "", "", "SIGNED"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.dialect.GetFunctionPrefix(), c.functionPrefix);
        EXPECT_EQ(c.dialect.GetTempTablePrefix(), c.tempPrefix);
        EXPECT_EQ(c.dialect.GetGlobalTempTablePrefix(), c.globalTempPrefix);
        EXPECT_EQ(c.dialect.GetSchemaPrefix(), c.schemaPrefix);
        EXPECT_EQ(c.dialect.GetLikeEscape(), c.likeEscape);
        EXPECT_EQ(c.dialect.GetQueryHint(), c.hint);
        EXPECT_EQ(c.dialect.GetIntegerCastType(), c.castType);
    }
    // The 21 characters include the leading space, which lets the hint be appended directly to a
    // finished statement.
    EXPECT_EQ(d.mssql.GetQueryHint().size(), 21u);
    // One backslash in the result; the second one in the table above is C++ escaping.
    EXPECT_EQ(d.mssql.GetLikeEscape().size(), 1u);
}

TEST(SQLDialectTest, PagingTexts)
{
    Dialects d;
    // MySQL has no offset without a row count, so a fixed count of 1000000 is supplied and also
    // caps the result. SQL Server can leave the count out.
    EXPECT_EQ(d.mysql.GetOffsetOnly(40), "LIMIT 40, 1000000");
    EXPECT_EQ(d.mssql.GetOffsetOnly(40), "OFFSET 40 ROWS");
    EXPECT_EQ(d.accelerator.GetOffsetOnly(40), "LIMIT 1000000 OFFSET 40");
    // The arguments are offset, then count. The MySQL form keeps that order, while the accelerator
    // form writes the count first.
    EXPECT_EQ(d.mysql.GetPaging(0, 50), "LIMIT 0,50");
    EXPECT_EQ(d.mssql.GetPaging(0, 50), "OFFSET 0 ROWS FETCH NEXT 50 ROWS ONLY");
    EXPECT_EQ(d.accelerator.GetPaging(0, 50), "LIMIT 50 OFFSET 0");
    // The offset is larger than any 32-bit integer, so a narrower type anywhere on the way would
    // change the number.
    EXPECT_EQ(d.mysql.GetPaging(9000000000LL, 7), "LIMIT 9000000000,7");
}

TEST(SQLDialectTest, TableNamesAndReferencesByKind)
{
    Dialects d;
    CTable ordinary("tbl_computers", "");
    CTable temporary("tbl_computers_dynamic_group_ids", "");
    // The kind can be set later or given to the constructor; both have to lead to the same
    // prefixes.
    temporary.SetKind(CTable::kTemporaryTable);
    CTable global("tbl_shared", "", CTable::kGlobalTemporaryTable);
    // The alias replaces the whole decorated name in a reference, but GetTableName still returns
    // the real name, as needed where the table is introduced.
    CTable aliased("tbl_computers_dynamic_group_ids", "dg", CTable::kTemporaryTable);
    const struct
    {
        const CTable& table;
        const char* mysqlName;
        const char* mssqlName;
        const char* mssqlReference;
    } cases[] = {
        {ordinary, "tbl_computers", "dbo.tbl_computers", "dbo.tbl_computers"},
        {temporary, "tbl_computers_dynamic_group_ids", "dbo.#tbl_computers_dynamic_group_ids",
         "dbo.#tbl_computers_dynamic_group_ids"},
        {global, "tbl_shared", "dbo.##tbl_shared", "dbo.##tbl_shared"},
        {aliased, "tbl_computers_dynamic_group_ids", "dbo.#tbl_computers_dynamic_group_ids", "dg"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mssqlName);
        EXPECT_EQ(d.mysql.GetTableName(c.table), c.mysqlName);
        EXPECT_EQ(d.accelerator.GetTableName(c.table), c.mysqlName);
        EXPECT_EQ(d.mssql.GetTableName(c.table), c.mssqlName);
        EXPECT_EQ(d.mssql.GetTableReference(c.table), c.mssqlReference);
        // Without prefixes, the reference in the other two dialects is simply the alias or, when
        // that is empty, the name.
        const std::string plainReference = c.table.GetAlias().empty() ? c.mysqlName : c.table.GetAlias();
        EXPECT_EQ(d.mysql.GetTableReference(c.table), plainReference);
        EXPECT_EQ(d.accelerator.GetTableReference(c.table), plainReference);
    }
}

// A dialect derived from the SQL Server one that changes the schema prefix
// changes every table name with it.
class COtherSchemaDialect : public CMSSQLDialect
{
public:
    // Only this one method is overridden; the temporary prefixes must pick it up through the
    // virtual call, giving "rpt." plus "#" for a temporary table.
    std::string GetSchemaPrefix() const override { return "rpt."; }
};

TEST(SQLDialectTest, SqlServerPrefixesFollowTheSchemaPrefix)
{
    COtherSchemaDialect dialect;
    EXPECT_EQ(dialect.GetTableName(CTable("t", "", CTable::kTemporaryTable)), "rpt.#t");
    EXPECT_EQ(dialect.GetTableName(CTable("t", "", CTable::kGlobalTemporaryTable)), "rpt.##t");
    EXPECT_EQ(dialect.GetTableName(CTable("t", "")), "rpt.t");
}

TEST(SQLDialectTest, StringLiteralsEscapeForTheEngine)
{
    Dialects d;
    // Joined from pieces because a std::string made from a literal stops at the first NUL
    // character.
    const std::string hostile = std::string("a'b\\c") + '\0' + "d";
    // MySQL treats the backslash as an escape character inside literals, so it is doubled and NUL
    // becomes a backslash and a zero. For the other two a backslash is an ordinary character and
    // only the quote is doubled.
    EXPECT_EQ(d.mysql.GetStringLiteral(hostile), "'a''b\\\\c\\0d'");
    EXPECT_EQ(d.mssql.GetStringLiteral("a'b\\c"), "'a''b\\c'");
    EXPECT_EQ(d.accelerator.GetStringLiteral("a'b\\c"), "'a''b\\c'");
    EXPECT_EQ(d.mysql.GetStringLiteral(""), "''");
}

}  // namespace
