/*
 * Checks how a select object turns its parts into SQL for MySQL or SQL Server and into a JSON text
 * from which an equal object can be built. The parts come either from setters and builder calls or
 * from parsed JSON, where each column names its row function and parameters. Rendered SQL is kept
 * inside the object until a part that affects it changes, so tests that compare engines build a
 * fresh object for each. The SQL is compared as text and never run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/reader.h>

#include <string>

#include "database/cleanup/ConditionFromText.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/logmappers/SelectObjectSerializable.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup::MakeConditionFromText;

// A parse error is reported with the text but does not stop the test, which goes on with whatever
// value came out.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

// The read-data select of one log type as its generated reader builds it.
CSelectObjectSerializable WebControlSelect()
{
    CSelectObjectSerializable select{CSelectObjectSerializable::RowCreator()};
    select.SetTable("tblf_webcontrolagregated_event", "A");
    select.AddSelect("A.sequence_no", BuildSetSequenceNoCall());
    select.AddSelect("A.CSN", BuildSetPrimaryKeyCall());
    select.AddLeftJoin("tbld_username", "TL003067", MakeConditionFromText("A.Account_skey = TL003067.skey"));
    // The :p1<bigint> and :p2<bigint> markers are OTL bind variables. The select object treats
    // them as plain text and copies them into the SQL unchanged.
    select.SetWhere(MakeConditionFromText("A.CSN>:p1<bigint>"));
    select.SetOrder({"CSN"});
    select.SetLimit(":p2<bigint>");
    return select;
}

TEST(SelectObjectTest, EmptyObjectWritesItsListsOnly)
{
    CSelectObjectSerializable empty{CSelectObjectSerializable::RowCreator()};
    // The five lists are written even when empty, while unset table, where and limit leave no key.
    // Reading "{}" gives the same object, so absent lists count as empty.
    EXPECT_EQ(empty.ToJson(),
              "{\"dummySelect\":[],\"joins\":[],\"order\":[],\"select\":[],\"selectLength\":[]}\n");
    EXPECT_EQ(empty.GetSql(DatabaseType::MySQL), "SELECT ");
    CSelectObjectSerializable fromEmpty(CSelectObjectSerializable::RowCreator(), Parse("{}"));
    EXPECT_EQ(fromEmpty.ToJson(), empty.ToJson());
}

TEST(SelectObjectTest, RendersTopOnSqlServerAndLimitOnMySql)
{
    // SQL Server takes the limit as TOP ahead of the columns, so :p2 stands before :p1 in its
    // text; in the MySQL text it comes last.
    auto mssql = WebControlSelect();
    EXPECT_EQ(
        mssql.GetSql(DatabaseType::MSSQL),
        "SELECT TOP(:p2<bigint>) A.sequence_no, A.CSN FROM tblf_webcontrolagregated_event AS A LEFT JOIN "
        "tbld_username AS TL003067 ON A.Account_skey = TL003067.skey WHERE A.CSN>:p1<bigint> ORDER BY CSN ");
    auto mysql = WebControlSelect();
    EXPECT_EQ(
        mysql.GetSql(DatabaseType::MySQL),
        "SELECT A.sequence_no, A.CSN FROM tblf_webcontrolagregated_event AS A LEFT JOIN tbld_username AS "
        "TL003067 ON A.Account_skey = TL003067.skey WHERE A.CSN>:p1<bigint> ORDER BY CSN LIMIT :p2<bigint>");
    // The text is kept until a part changes, whatever engine is asked next.
    EXPECT_THAT(mysql.GetSql(DatabaseType::MSSQL), ::testing::EndsWith("LIMIT :p2<bigint>"));
    // A dummy select adds no column to the SQL, so the kept MySQL text stays valid and is returned
    // even though SQL Server is asked for.
    mysql.AddDummySelect(BuildDefaultCall(BuildAddSymbolIntegerCall(3), "1"));
    EXPECT_THAT(mysql.GetSql(DatabaseType::MSSQL), ::testing::EndsWith("LIMIT :p2<bigint>"));
    // A join does change the SQL, so the text is rendered again, this time for SQL Server, with
    // the new join after the earlier one.
    mysql.AddInnerJoin("tbld_host", "H", MakeConditionFromText("A.Host_skey = H.skey"));
    EXPECT_THAT(mysql.GetSql(DatabaseType::MSSQL),
                ::testing::HasSubstr("TL003067.skey JOIN tbld_host AS H ON A.Host_skey = H.skey WHERE"));
}

TEST(SelectObjectTest, LengthColumnsRenderPerEngine)
{
    struct Case
    {
        DatabaseType type;
        std::string sql;
    };
    // A null column yields length 0, which suits AddColumnLength, as it takes a plain integer and
    // not an otl_value. The empty alias still gets its "AS", hence the two spaces at the end.
    for (const auto& c : {Case{DatabaseType::MySQL,
                               "SELECT A.CSN, IFNULL(LENGTH(TL003067.UserName),0) AS UserName "
                               "FROM t AS  "},
                          Case{DatabaseType::MSSQL,
                               "SELECT A.CSN, ISNULL(LEN(TL003067.UserName),0) AS UserName "
                               "FROM t AS  "}})
    {
        CSelectObjectSerializable select{CSelectObjectSerializable::RowCreator()};
        select.SetTable("t", "");
        select.AddSelect("A.CSN", BuildSetPrimaryKeyCall());
        select.AddSelectLength("TL003067.UserName", "UserName", BuildAddColumnLengthCall());
        EXPECT_EQ(select.GetSql(c.type), c.sql);
    }
    // Adding the length column succeeds for any engine; the unsupported type is noticed only when
    // the SQL is rendered.
    CSelectObjectSerializable unknown{CSelectObjectSerializable::RowCreator()};
    unknown.AddSelectLength("c", "a", BuildAddColumnLengthCall());
    EXPECT_THAT(
        [&] { unknown.GetSql(static_cast<DatabaseType>(2)); },
        ::testing::ThrowsMessage<std::runtime_error>("unknown db type. Implement length for db first"));
}

TEST(SelectObjectTest, WritesTheStoredTextForm)
{
    CSelectObjectSerializable select{CSelectObjectSerializable::RowCreator()};
    select.SetTable("tblf_webcontrolagregated_event", "A");
    select.AddSelect("A.sequence_no", BuildSetSequenceNoCall());
    select.AddLeftJoin("tbld_username", "TL003067", MakeConditionFromText("A.Account_skey = TL003067.skey"));
    select.SetWhere(MakeConditionFromText("A.CSN>:p1<bigint>"));
    select.SetOrder({"CSN"});
    select.SetLimit(":p2<bigint>");
    // The comparison is exact: keys in alphabetical order, parameters as strings and a newline at
    // the end.
    const std::string text =
        "{\"dummySelect\":[],\"joins\":[{\"aliasName\":\"TL003067\",\"condition\":\"A.Account_skey = "
        "TL003067.skey\",\"joinType\":\"LEFT\",\"tableName\":\"tbld_username\"}],\"limit\":\":p2<bigint>\","
        "\"order\":[\"CSN\"],\"select\":[{\"binding\":{\"factory\":\"SetSequenceNo\",\"params\":[]},\"name\":"
        "\"A.sequence_no\"}],\"selectLength\":[],\"tableAliasName\":\"A\",\"tableName\":"
        "\"tblf_webcontrolagregated_event\",\"where\":\"A.CSN>:p1<bigint>\"}\n";
    EXPECT_EQ(select.ToJson(), text);
    CSelectObjectSerializable again(CSelectObjectSerializable::RowCreator(), Parse(text));
    EXPECT_EQ(again.ToJson(), text);
    EXPECT_EQ(again.GetSql(DatabaseType::MySQL), select.GetSql(DatabaseType::MySQL));
}

TEST(SelectObjectTest, ReadBackPutsBlobColumnsLastAndJoinsOtherThanLeftInner)
{
    const std::string text =
        "{\"joins\":[{\"tableName\":\"a\",\"aliasName\":\"A1\",\"condition\":\"x=1\",\"joinType\":\"INNER\"},"
        "{\"tableName\":\"b\",\"aliasName\":\"B1\",\"condition\":\"x=2\"},"
        "{\"tableName\":\"c\",\"aliasName\":\"C1\",\"condition\":\"x=3\",\"joinType\":\"left\"},"
        "{\"tableName\":\"d\",\"aliasName\":\"D1\",\"condition\":\"x=4\",\"joinType\":\"LEFT\"}],"
        "\"select\":[{\"name\":\"B\",\"binding\":{\"factory\":\"AddSymbolBlob\",\"params\":[1935]}},"
        "{\"name\":\"S\",\"binding\":{\"factory\":\"AddSymbolString\",\"params\":[\"6\"]}},"
        "{\"name\":\"C\",\"binding\":{\"factory\":\"Composite\",\"params\":[\"1\",\"2\",\"AddSymbolBlob\","
        "\"7\"]}}],"
        "\"selectLength\":[{\"name\":\"L\",\"alias\":\"la\",\"binding\":{\"factory\":\"AddColumnLength\","
        "\"params\":[]}}],"
        "\"dummySelect\":[{\"factory\":\"Default\",\"params\":[\"0\",\"AddSymbolInteger\",\"9\"]}]}";
    CSelectObjectSerializable select(CSelectObjectSerializable::RowCreator(), Parse(text));
    // The input order B, S, C becomes S, C, B: the blob column moves behind the others, but the
    // composite around a blob function does not count as one. Length columns follow them all. Of
    // the four joins just the exact text "LEFT" gives a left join; "left" and a missing type
    // become inner joins.
    EXPECT_EQ(
        select.GetSql(DatabaseType::MySQL),
        "SELECT S, C, B, IFNULL(LENGTH(L),0) AS la JOIN a AS A1 ON x=1 JOIN b AS B1 ON x=2 JOIN c AS C1 ON "
        "x=3 LEFT JOIN d AS D1 ON x=4 ");
    const Json::Value written = Parse(select.ToJson());
    EXPECT_EQ(written["select"][0]["name"].asString(), "S");
    // The parameter was the number 1935 in the input and is written back as a string.
    EXPECT_EQ(written["select"][2]["binding"]["params"][0].asString(), "1935");
    EXPECT_EQ(written["joins"][1]["joinType"].asString(), "INNER");
    EXPECT_EQ(written["joins"][3]["joinType"].asString(), "LEFT");
    EXPECT_FALSE(written.isMember("tableName"));
    EXPECT_FALSE(written.isMember("tableAliasName"));
}

TEST(SelectObjectTest, StoredSelectWithUnknownFunctionIsNotMade)
{
    EXPECT_THAT(
        []
        {
            // The constructor looks up row functions at once, so an unknown name fails here and
            // not when the first row is read.
            CSelectObjectSerializable(
                CSelectObjectSerializable::RowCreator(),
                Parse("{\"select\":[{\"name\":\"x\",\"binding\":{\"factory\":\"Nope\"}}]}"));
        },
        ::testing::ThrowsMessage<std::out_of_range>("map::at"));
}

TEST(SelectObjectTest, SecondSettersReplaceAndEmptyOrderDropsTheClause)
{
    auto select = WebControlSelect();
    // Columns and joins accumulate, whereas table, where, limit and order are replaced. The
    // columns still refer to alias A after the table became O, because the object does not check
    // aliases.
    select.SetTable("other", "O");
    select.SetWhere(MakeConditionFromText("O.CSN>5"));
    select.SetLimit("10");
    select.SetOrder({});
    EXPECT_EQ(
        select.GetSql(DatabaseType::MySQL),
        "SELECT A.sequence_no, A.CSN FROM other AS O LEFT JOIN tbld_username AS TL003067 ON A.Account_skey = "
        "TL003067.skey WHERE O.CSN>5 LIMIT 10");
}

}  // namespace
