// Statements of the query builder run on MariaDB through the ODBC layer:
// literals of hostile texts come back unchanged, and a SELECT with joins, a
// derived table, aggregates, ordering and paging returns the expected rows.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "database/dbquery/JoinTables.h"
#include "database/dbquery/ProjectionClause.h"
#include "database/dbquery/SQLBindArgs.h"
#include "database/dbquery/SelectQuery.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/TestDatabase.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;
using Brix::Common::Reports::CValue;

// Logs on for each test and logs off after it. MariaDB ties temporary tables to the session, so
// logging off also removes those a test has created.
class MariaDbQueryTest : public ::testing::Test
{
protected:
    // The 0 switches auto-commit off, so the rows a test inserts belong to a transaction that
    // TearDown can roll back.
    void SetUp() override { db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0); }
    void TearDown() override
    {
        // Has to come before logoff, while the connection still exists. GoogleTest also calls
        // TearDown after a failed ASSERT has left the test body.
        db.rollback();
        db.logoff();
    }

    // Writes the recorded parameters into the stream in order, by bind type.
    static void WriteParameters(otl_nocommit_stream& stream, const SQLBindArgs& args)
    {
        // OTL assigns values to placeholders in the order of writing, so the order of the
        // parameters must be that of the placeholders in the SQL: first the 2 for :p1, then the
        // pattern for :p2.
        for (const auto& [name, value] : args.GetParameters())
        {
            // OTL checks the C++ type written against the type declared in the placeholder, so
            // :p1<int> needs an int and :p2<char[64]> a string.
            switch (value->GetBindType().type)
            {
                case DataType::INT32:
                    // Integers of both widths are read from the same payload field. The cast
                    // selects the stream operator that fits the placeholder.
                    stream << static_cast<int>(value->GetValue().payload.integer);
                    break;
                case DataType::INT64:
                    stream << static_cast<long long>(value->GetValue().payload.integer);
                    break;
                case DataType::VARCHAR:
                    stream << value->ToString();
                    break;
                default:
                    // FAIL records the failure and returns from this function only, so the calling
                    // test goes on after the call.
                    FAIL() << "no writer for the bind type of " << name;
            }
        }
    }

    const CSQLDialect mysql;
    otl_connect db;
};

std::string Hex(const std::string& bytes)
{
    // Capital letters, because the result is compared with the output of MariaDB's HEX function,
    // which uses them.
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The bytes are read as unsigned, so the shift gives an index from 0 to 15. The byte 0xc3
    // gives 12 and 3, written C3; as a negative char it would give an index below zero.
    for (const unsigned char byte : bytes)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0f];
    }
    return hex;
}

TEST_F(MariaDbQueryTest, HostileTextsInLiteralsComeBackUnchanged)
{
    // The entries with a zero byte are built with an explicit length, because a plain literal
    // would end at that byte: "a\0b" would become one character instead of three.
    const std::string hostile[] = {
        "O'Neil",
        "''",
        "\\",
        "\\'",
        "'\\",
        "x\\'); DROP TABLE t; -- ",
        "-- comment",
        "/* open",
        "*/",
        "# hash",
        std::string("a\0b", 3),
        std::string(1, '\0'),
        "\\0\\Z\\n",
        "\x1a",
        "%_",
        "\"double\"",
        "line\nfeed\r\ttab",
        "caf\xc3\xa9",
        "",
    };
    for (const std::string& text : hostile)
    {
        // Names the failing text by its bytes, which stays readable for control characters and
        // zero bytes.
        SCOPED_TRACE(Hex(text));
        const CRefPtr<CRestriction> value(new CRestrictionValue(CValue::Varchar(text), {DataType::VARCHAR}));
        // The server reports the bytes it has read as hexadecimal digits, so a zero byte or a
        // control character does not have to survive the way back through the driver.
        CSqlText sql("SELECT HEX(");
        sql.AppendSql(value->ToSQLString(mysql)).AppendText("), 1");
        ValueSQLBindArgs literal(mysql);
        // A rendered value is a fragment without text until this call writes the literal into it,
        // so the binding has to come before sql.ToString().
        literal.BindValues(sql);
        otl_nocommit_stream stream(1, sql.ToString().c_str(), db);
        // An ASSERT, because the reads below need a row. A failure ends the test, and the
        // remaining texts are not tried.
        ASSERT_FALSE(stream.eof());
        std::string hex;
        long long one = 0;
        stream >> hex >> one;
        EXPECT_EQ(hex, Hex(text));
        EXPECT_EQ(one, 1);  // the literal ended where it should
        EXPECT_TRUE(stream.eof());
    }
}

TEST_F(MariaDbQueryTest, ASelectWithJoinsDerivedTableAggregatesAndPagingReturnsTheRows)
{
    db.direct_exec("CREATE TEMPORARY TABLE q_computers (computer_id INT, name VARCHAR(64), group_id INT)");
    db.direct_exec("CREATE TEMPORARY TABLE q_groups (id INT, group_name VARCHAR(64))");
    db.direct_exec("CREATE TEMPORARY TABLE q_threats (threat_id INT, computer_id INT, severity INT)");
    db.direct_exec("INSERT INTO q_groups VALUES (1, 'Servers'), (2, 'Desks')");
    db.direct_exec(
        "INSERT INTO q_computers VALUES (1, 'srv-a', 1), (2, 'srv-b', 1), (3, 'desk-c', 2), (4, 'srv-d', 2), "
        "(5, 'srv-e', 1)");
    // The threshold of 2 used below drops only threat 2 of computer 1. That leaves one threat for
    // srv-a, three for srv-b and one each for desk-c, srv-d and srv-e.
    db.direct_exec(
        "INSERT INTO q_threats VALUES (1, 1, 5), (2, 1, 1), (3, 2, 4), (4, 2, 3), (5, 2, 2), (6, 3, 5), "
        "(7, 4, 4), (8, 5, 2)");

    CTable computers("q_computers", "c");
    computers.AddColumn("computer_id", "c_id");
    // An empty key keeps the column out of joins: name and group_name both have one, and the ON
    // text does not compare them. Columns are addressed by their order of adding, so name has
    // position 1.
    computers.AddColumn("name", "");
    computers.AddColumn("group_id", "g_id");
    CTable groups("q_groups", "g");
    groups.AddColumn("id", "g_id");
    groups.AddColumn("group_name", "");

    // The serious threats, as a derived table joined on its raw columns.
    CJoinTables inner;
    CTable threats("q_threats", "");
    inner.Join(nullptr, &threats, INNER);
    // The 2 stays a value inside the condition and is not written into the text here, so it can be
    // bound later with the values of the outer query.
    const CRefPtr<CRestriction> minimum(new CRestrictionRelational(
        CRefPtr<CRestriction>(new CRestrictionProperty("q_threats.severity")),
        CRefPtr<CRestriction>(new CRestrictionValue(CValue::Int(DataType::INT32, 2), {DataType::INT32})),
        RT_GREATER_EQUAL));
    CSelectQuery innerQuery;
    innerQuery.Select(CSqlText("q_threats.computer_id, q_threats.threat_id, q_threats.severity"))
        .From(inner.ToSQLString(mysql))
        .Where(minimum->ToSQLString(mysql));
    // The inner SQL keeps its value fragment. The derived table stands before the WHERE clause, so
    // its threshold becomes :p1 and the name pattern :p2. In the text the table appears under its
    // alias t.
    CDerivedTable serious(innerQuery.ToSql(mysql), "serious threats", "t");
    // The positions start at 0 here, so the projections below count threat_id and take the maximum
    // of severity. The computer_id column needs no entry, since the join condition names it as
    // text.
    serious.AddColumn("threat_id", "");
    serious.AddColumn("severity", "");

    CJoinTables from;
    from.Join(nullptr, &computers, INNER).Join(&computers, &groups, INNER);
    from.JoinWithCondition(&computers, &serious,
                           CRefPtr<CRestriction>(new CRestrictionProperty("t.computer_id = c.computer_id")),
                           INNER);

    const std::string pattern = "srv-%";
    // The 64 is the size that appears in the placeholder :p2<char[64]>.
    const CRefPtr<CRestriction> like(
        new CRestrictionLike(CRefPtr<CRestriction>(new CRestrictionProperty(computers.QualifiedCol("name"))),
                             CRefPtr<CRestriction>(new CRestrictionValue(CValue::Varchar(pattern),
                                                                         {DataType::VARCHAR, true, 64}))));

    CProjectionClause select, groupBy, orderBy, paging;
    select.AddColumns({{&computers, 1, ""}, {&groups, 1, ""}})
        .Add(MakeProjectionAlias(MakeProjectionCount(&serious, 0), "threats"))
        .Add(MakeProjectionAlias(MakeProjectionMax(&serious, 1), "worst"));
    // Groups by the two plain columns of the SELECT list, so every selected column is either
    // grouped or aggregated.
    groupBy.AddColumn(&computers, 1).AddColumn(&groups, 1);
    // Sorts by the alias given in the SELECT list. Several computers have the same count, so the
    // name is needed as a second criterion to make the page predictable.
    orderBy.Add(CRefPtr<CProjection>(new CProjectionOrderByAlias("threats", false)));
    orderBy.AddOrderedColumn(&computers, 1, true);
    // Skips one row and takes two, written as LIMIT 1,2.
    paging.AddOffset(1, 2);

    CSelectQuery query;
    query.Select(select.ToSQLString(mysql))
        .From(from.ToSQLString(mysql))
        .Where(like->ToSQLString(mysql))
        .GroupBy(groupBy.ToSQLString(mysql))
        .OrderBy(orderBy.ToSQLString(mysql))
        .Paging(paging.ToSQLString(mysql));
    // The hint leaves no trace in the MySQL text expected below.
    query.SetQueryHint(true);
    CSqlText sql = query.ToSql(mysql);
    OtlSQLBindArgs args(true, "p");
    // Writes the placeholders into sql and records the values in the same order, which
    // WriteParameters relies on. The prefix p gives the names p1 and p2.
    args.BindValues(sql);
    // An ASSERT, so that a statement with unexpected text is not sent to the server.
    ASSERT_EQ(
        sql.ToString(),
        "SELECT c.name,g.group_name, COUNT(t.threat_id) AS threats, MAX(t.severity) AS worst FROM "
        "q_computers "
        "AS c JOIN q_groups AS g ON g.id=c.group_id JOIN (SELECT q_threats.computer_id, q_threats.threat_id, "
        "q_threats.severity FROM q_threats WHERE q_threats.severity >= :p1<int>) AS t ON t.computer_id = "
        "c.computer_id WHERE c.name LIKE :p2<char[64]> GROUP BY c.name,g.group_name ORDER BY threats "
        "DESC,c.name "
        "ASC LIMIT 1,2");

    otl_nocommit_stream stream(10, sql.ToString().c_str(), db);
    // OTL executes the statement once its last placeholder has been written, so this must come
    // before the first test for the end or the first read.
    WriteParameters(stream, args);
    std::vector<std::tuple<std::string, std::string, long long, long long>> rows;
    while (!stream.eof())
    {
        std::string name, group;
        long long count = 0, worst = 0;
        // The reads follow the order of the SELECT list, one variable for each column.
        stream >> name >> group >> count >> worst;
        rows.emplace_back(name, group, count, worst);
    }
    // srv-b has 3 serious threats, then srv-a, srv-d and srv-e have one each
    // (ordered by name); the page skips srv-b and takes two.
    const std::vector<std::tuple<std::string, std::string, long long, long long>> expected = {
        {"srv-a", "Servers", 1, 5}, {"srv-d", "Desks", 1, 4}};
    EXPECT_EQ(rows, expected);
}

}  // namespace
