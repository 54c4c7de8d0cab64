/*
 * Tests a select statement from its parts to filled rows. A column pairs an SQL text with a setter
 * for a row member; table, joins, conditions, order and limit are set around the columns, and
 * rendering joins them for one database type. A stream is opened on that text, bound values are
 * written to it, and fetching asks the row creator for a row that the column readers then fill.
 * The rendering tests only compare text, while the two fetch tests need a live database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/function/function_base.hpp>
#include <boost/uuid/uuid.hpp>
#include <memory>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/queryobjects/ConditionContainer.h"
#include "database/queryobjects/ConditionTerminal.h"
#include "database/queryobjects/SelectStatement.h"
#include "database/queryobjects/StreamBinder.h"

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{
namespace
{

struct LimitRow
{
    std::int32_t logSize;
    std::int64_t id;
    std::string name;
};

using Statement = CSelectStatement<COtlNocommitLobStream, LimitRow>;
using Creator = BasicVectorCreator<LimitRow>;

// Renders as "logType=:logType<int> and id>:offset<bigint>". The outermost container gets no
// parentheses, and the placeholder order here decides the order in which values must reach the
// stream.
ConditionPtr LogTypeAndOffset()
{
    auto condition = std::make_unique<CConditionContainer>();
    condition->Add("", std::make_unique<CConditionTerminal>("logType=:logType<int>"))
        .Add("and", std::make_unique<CConditionTerminal>("id>:offset<bigint>"));
    return condition;
}

// The creator fills the caller's vector, so rows must outlive every fetch through the returned
// statement. The limit is given as text and lands in a different place for each engine.
std::unique_ptr<Statement> BackupStatement(std::vector<LimitRow>& rows)
{
    auto statement = std::make_unique<Statement>();
    statement->SetRowCreator(Creator::Make(rows));
    // The template argument names the type read from the stream; the value is then cast to the
    // 32-bit member.
    statement->AddSelectToFunc<long long>("A.logSize",
                                          Creator::GetMemberGetterAndCast<long long>(&LimitRow::logSize));
    statement->AddSelectToFunc<long long>("A.id", Creator::GetMemberGetterAndCast<long long>(&LimitRow::id));
    statement->SetTable("tbl_logbackup_prevlogs", "A");
    statement->SetCondition(LogTypeAndOffset());
    statement->SetOrder({"A.id"});
    statement->SetLimit("5");
    return statement;
}

TEST(SelectStatementTest, RendersForEitherEngine)
{
    std::vector<LimitRow> rows;
    auto statement = BackupStatement(rows);
    EXPECT_EQ(
        statement->GetSql(DatabaseType::MSSQL),
        "SELECT TOP(5) A.logSize, A.id FROM tbl_logbackup_prevlogs AS A WHERE logType=:logType<int> and "
        "id>:offset<bigint> ORDER BY A.id ");
    // The type has no effect on this call: the text rendered for MSSQL comes back although MySQL
    // is asked for. Switching engines needs a changed part, such as the limit below, or a new
    // statement.
    EXPECT_EQ(statement->GetSql(DatabaseType::MySQL), statement->GetSql(DatabaseType::MSSQL))
        << "the first text is kept until a part changes";
    statement->SetLimit(std::nullopt);
    EXPECT_EQ(statement->GetSql(DatabaseType::MySQL),
              "SELECT A.logSize, A.id FROM tbl_logbackup_prevlogs AS A WHERE logType=:logType<int> and "
              "id>:offset<bigint> ORDER BY A.id ");
    statement->SetLimit("5");
    EXPECT_EQ(statement->GetSql(DatabaseType::MySQL),
              "SELECT A.logSize, A.id FROM tbl_logbackup_prevlogs AS A WHERE logType=:logType<int> and "
              "id>:offset<bigint> ORDER BY A.id LIMIT 5");
    statement->SetOrder({"x", "y"});
    statement->SetLimit(std::nullopt);
    // Order items after the first are preceded by " ," and the clause ends with a blank, which
    // gives "x ,y ".
    EXPECT_THAT(statement->GetSql(static_cast<DatabaseType>(2)), testing::EndsWith("ORDER BY x ,y "));
}

TEST(SelectStatementTest, JoinsGroupingAndDummyColumns)
{
    std::vector<LimitRow> rows;
    Statement statement;
    statement.AddSelectToFunc<long long>("A.id", Creator::GetMemberGetterAndCast<long long>(&LimitRow::id));
    statement.AddDummyColumn<std::string>("n", "MAX(B.name)",
                                          Creator::GetMemberGetterAndCast<std::string>(&LimitRow::name));
    statement.SetTable("t", "A");
    // Join kind 1 renders as JOIN and kind 0 as LEFT JOIN. The alias comes before the table in the
    // arguments, so "B", "u" becomes "u AS B".
    statement.AddJoin(1, std::make_unique<CConditionTerminal>("A.id=B.id"), "B", "u");
    statement.AddJoin(0, std::make_unique<CConditionTerminal>("A.id=C.id"), "C", "v");
    statement.SetGroupBy("A.id", std::make_unique<CConditionTerminal>("COUNT(*)>1"));
    EXPECT_EQ(
        statement.GetSql(DatabaseType::MySQL),
        "SELECT A.id, MAX(B.name) AS n FROM t AS A JOIN u AS B ON A.id=B.id LEFT JOIN v AS C ON A.id=C.id "
        "GROUP BY A.id HAVING COUNT(*)>1 ");
}

TEST(SelectStatementTest, ColumnWithoutTextFailsToRender)
{
    Statement statement;
    // Adding the column succeeds; its empty text function is called, and throws, only when the
    // statement renders.
    statement.AddColumn(nullptr, {});
    EXPECT_THAT([&] { statement.GetSql(DatabaseType::MySQL); },
                testing::ThrowsMessage<boost::bad_function_call>("call to empty boost::function"));
}

// Renders the same parts for MySQL, MSSQL and a type that is neither. The third gets no limit
// clause at all, although a limit is set.
TEST(SelectStatementTest, PartsRenderInTheirPlaceForEachDialect)
{
    struct Case
    {
        DatabaseType type;
        std::string sql;
    };
    const std::vector<Case> cases = {
        {DatabaseType::MySQL,
         "SELECT A.relation_uuid, A.priority FROM tbl_policies_associations AS A LEFT JOIN t AS B ON "
         "(B.x=1 or B.x=2) and B.y=A.y WHERE A.policy_id=:id<int> ORDER BY A.priority ASC ,A.relation_uuid "
         "DESC "
         "LIMIT 5"},
        {DatabaseType::MSSQL,
         "SELECT TOP(5) A.relation_uuid, A.priority FROM tbl_policies_associations AS A LEFT JOIN t AS B ON "
         "(B.x=1 or B.x=2) and B.y=A.y WHERE A.policy_id=:id<int> ORDER BY A.priority ASC ,A.relation_uuid "
         "DESC "},
        {static_cast<DatabaseType>(2),
         "SELECT A.relation_uuid, A.priority FROM tbl_policies_associations AS A LEFT JOIN t AS B ON "
         "(B.x=1 or B.x=2) and B.y=A.y WHERE A.policy_id=:id<int> ORDER BY A.priority ASC ,A.relation_uuid "
         "DESC "},
    };
    for (const Case& c : cases)
    {
        std::vector<LimitRow> rows;
        // Each case needs a fresh statement, since the kept text would otherwise repeat the first
        // dialect.
        Statement statement;
        statement.AddColumn<std::string>("A.relation_uuid",
                                         Creator::GetMemberGetterAndCast<std::string>(&LimitRow::name));
        statement.AddColumn<int>("A.priority", Creator::GetMemberGetterAndCast<int>(&LimitRow::logSize));
        statement.SetTable("tbl_policies_associations", "A");
        auto either = std::make_unique<CConditionContainer>();
        either->Add("", std::make_unique<CConditionTerminal>("B.x=1"))
            .Add("or", std::make_unique<CConditionTerminal>("B.x=2"));
        auto on = std::make_unique<CConditionContainer>();
        // The first connector is dropped and the nested container gets parentheses, giving "(B.x=1
        // or B.x=2) and B.y=A.y".
        on->Add("and", std::move(either)).Add("and", std::make_unique<CConditionTerminal>("B.y=A.y"));
        // Kind 2 renders as LEFT JOIN, just as kind 0 does.
        statement.AddJoin(2, std::move(on), "B", "t");
        statement.SetCondition(std::make_unique<CConditionTerminal>("A.policy_id=:id<int>"));
        // No group-by is set, so this condition appears in none of the expected texts.
        statement.SetHaving(std::make_unique<CConditionTerminal>("COUNT(*)>1"));
        statement.AddOrderBy("A.priority ASC");
        statement.AddOrderBy("A.relation_uuid DESC");
        statement.SetLimit("5");
        EXPECT_EQ(statement.GetSqlText(c.type), c.sql);
    }

    Statement bare;
    bare.SetTable("t", "A");
    EXPECT_EQ(bare.GetSqlText(DatabaseType::MySQL), "SELECT FROM t AS A ");
    bare.AddOrderBy("A.id");
    EXPECT_EQ(bare.GetSqlText(DatabaseType::MySQL), "SELECT FROM t AS A ORDER BY A.id ")
        << "adding an item drops the kept text";
}

// The dummy members start with values their readers do not write: -1 against 0, and
// not-a-date-time against 1900-01-01. A member left untouched therefore fails the test.
struct TypedRow
{
    std::string text;
    boost::uuids::uuid id{};
    int number = -1;
    int dummyNumber = -1;
    boost::posix_time::ptime dummyTime;
};

// Dummy readers add nothing to the SQL and use up no column of the result; they write a default
// value into each row.
TEST(SelectStatementTest, TypedColumnsAndDummyReadersFillEachRow)
{
    using TypedStatement = CSelectStatement<COtlNocommitLobStream, TypedRow>;
    using TypedCreator = BasicVectorCreator<TypedRow>;
    Brix::Testing::CAdminScratchDatabase db;
    db.Execute("CREATE TABLE t (n INT, u BINARY(16), s VARCHAR(32))");
    // The rows go in with n descending, so the ORDER BY is what puts "first" at index 0.
    db.Execute(
        "INSERT INTO t VALUES (2, UNHEX('00112233445566778899AABBCCDDEEFF'), 'second'), "
        "(1, UNHEX('FF000000000000000000000000000001'), 'first')");
    std::vector<TypedRow> rows;
    TypedStatement statement;
    statement.SetRowCreator(TypedCreator::Make(rows));
    statement.AddColumn<std::string>("A.s",
                                     TypedCreator::GetMemberGetterAndCast<std::string>(&TypedRow::text));
    statement.AddColumn<boost::uuids::uuid>(
        "A.u", TypedCreator::GetMemberGetterAndCast<boost::uuids::uuid>(&TypedRow::id));
    statement.AddColumn<int>("A.n", TypedCreator::GetMemberGetterAndCast<int>(&TypedRow::number));
    statement.AddDummyReader<int>(TypedCreator::GetMemberGetterAndCast<int>(&TypedRow::dummyNumber));
    statement.AddDummyReader<boost::posix_time::ptime>(
        TypedCreator::GetMemberGetterAndCast<boost::posix_time::ptime>(&TypedRow::dummyTime));
    statement.SetTable("t", "A");
    statement.AddOrderBy("A.n ASC");
    const std::string sql = statement.GetSqlText(DatabaseType::MySQL);
    EXPECT_EQ(sql, "SELECT A.s, A.u, A.n FROM t AS A ORDER BY A.n ASC ");
    COtlNocommitLobStream stream(1, sql.c_str(), db.Admin(), true, 32768);
    statement.Fetch(stream);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "first");
    EXPECT_EQ(rows[0].id.data[0], 0xFF);
    EXPECT_EQ(rows[0].id.data[15], 0x01);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[1].text, "second");
    EXPECT_EQ(rows[1].id.data[1], 0x11);
    EXPECT_EQ(rows[1].number, 2);
    for (const TypedRow& row : rows)
    {
        EXPECT_EQ(row.dummyNumber, 0);
        EXPECT_EQ(row.dummyTime, boost::posix_time::ptime(boost::gregorian::date(1900, 1, 1)));
    }

    // This statement has a reader but no row creator. The table holds two rows, so fetching
    // reaches the empty creator and throws.
    TypedStatement noSink;
    noSink.AddColumn<int>("A.n", TypedCreator::GetMemberGetterAndCast<int>(&TypedRow::number));
    noSink.SetTable("t", "A");
    const std::string noSinkSql = noSink.GetSqlText(DatabaseType::MySQL);
    COtlNocommitLobStream noSinkStream(1, noSinkSql.c_str(), db.Admin(), true, 32768);
    EXPECT_THAT([&] { noSink.Fetch(noSinkStream); },
                testing::ThrowsMessage<boost::bad_function_call>("call to empty boost::function"));
}

// Of the nine rows, id 1 fails the offset test and id 2 has log type 8, so ids 3 to 9 match and
// the limit keeps 3 to 7. Each log size is ten times its id.
TEST(SelectStatementTest, FetchesBoundRowsFromTheDatabase)
{
    Brix::Testing::CAdminScratchDatabase db;
    db.Execute("CREATE TABLE tbl_logbackup_prevlogs (id BIGINT PRIMARY KEY, logType INT, logSize INT)");
    db.Execute(
        "INSERT INTO tbl_logbackup_prevlogs VALUES (1, 7, 10), (2, 8, 20), (3, 7, 30), (4, 7, 40), "
        "(5, 7, 50), (6, 7, 60), (7, 7, 70), (8, 7, 80), (9, 7, 90)");
    std::vector<LimitRow> rows;
    auto statement = BackupStatement(rows);
    const std::string sql = statement->GetSql(DatabaseType::MySQL);
    std::int32_t logType = 7;
    std::int64_t offset = 1;
    COtlNocommitLobStream stream(1, sql.c_str(), db.Admin(), true, 32768);
    // The binder takes placeholders and types from the text the stream was opened with, so both
    // must get the same SQL string. Values are written in text order, log type first, although the
    // offset is bound first.
    CStreamBinder<COtlNocommitLobStream> binder(sql);
    binder.Bind(":offset", &offset).Bind(":logType", &logType);
    // Inputs have to be written before fetching, because OTL runs a select once all its
    // placeholders have values.
    binder.Serialize(stream);
    statement->Fetch(stream);
    ASSERT_EQ(rows.size(), 5u);
    const std::int64_t ids[] = {3, 4, 5, 6, 7};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(rows[i].id, ids[i]);
        EXPECT_EQ(rows[i].logSize, ids[i] * 10);
    }

    std::vector<LimitRow> none;
    Statement empty;
    // The flag shows that a result without rows never calls the creator: the largest id is 9 and
    // the condition asks for more than 100.
    bool created = false;
    empty.SetRowCreator(
        [&]
        {
            created = true;
            return &none.emplace_back();
        });
    empty.AddSelectToFunc<long long>("A.id", Creator::GetMemberGetterAndCast<long long>(&LimitRow::id));
    empty.SetTable("tbl_logbackup_prevlogs", "A");
    empty.SetCondition(std::make_unique<CConditionTerminal>("A.id > 100"));
    const std::string emptySql = empty.GetSql(DatabaseType::MySQL);
    COtlNocommitLobStream emptyStream(1, emptySql.c_str(), db.Admin(), true, 32768);
    empty.Fetch(emptyStream);
    EXPECT_FALSE(created);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
