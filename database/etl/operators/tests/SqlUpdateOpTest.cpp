/*
 * Runs update nodes against table t and checks the generated statement, the rows changed and what
 * remains after a failure. Each test hands source rows to a plan run as "src", runs or fails the
 * plan from UpdatePlan and then reads t back. Rows() sees updates that are still uncommitted,
 * while CommittedRows() sees them only after a commit, so the order of reads, commit and rollback
 * decides what a check proves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "database/etl/operators/SqlUpdateOp.h"
#include "database/etl/operators/tests/EtlDatabase.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using ::testing::HasSubstr;

std::string UpdatePlan(const std::vector<std::string>& sourceColumns, const std::string& members)
{
    return SingleInputPlan(sourceColumns, "upd", "UPDATE_PLAN_NODE", members);
}

class SqlUpdateOpTest : public testing::Test
{
protected:
    // The primary key lets a condition on id hit a single row, and u has the 16 bytes of a UUID.
    SqlUpdateOpTest() { db.Execute("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(100), u BINARY(16))"); }
    CEtlDatabase db;
};

TEST_F(SqlUpdateOpTest, EveryRowIsUpdatedInsideTheTransactionBeforeItCommits)
{
    std::string values;
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < 1025; ++i)
    {
        // The ids run from 0 to 1024, and the source row for id i carries the text "new" followed
        // by i.
        values += (i == 0 ? "(" : ",(") + std::to_string(i) + ", 'old')";
        rows.push_back({i, "new" + std::to_string(i)});
    }
    db.Execute("INSERT INTO t (id, name) VALUES " + values);
    auto run = db.PlanRun();
    run->sources["src"] = MakeTable({{"key", ColumnType::INT32}, {"label", ColumnType::STRING}}, rows);
    // Source and target names differ on purpose: "as" sends label to name, and the condition pairs
    // key with id.
    const auto block =
        run->Run(UpdatePlan({"key", "label"}, R"("tname":"t","columns":[{"name":"label","as":"name"}],)"
                                              R"("column_condition":{"src_columns":["key"],)"
                                              R"("dst_columns":["id"]})"),
                 "upd");
    auto& op = dynamic_cast<CSqlUpdateOp&>(run->Operator("upd"));
    // The placeholders are named after the target columns, not the source's, and carry the type
    // each value is bound with.
    EXPECT_EQ(op.statementText, "UPDATE t SET name=:_name<char[512]> WHERE id = :_id<int>");
    // The update ends the chain and hands no block on.
    EXPECT_EQ(block, nullptr);
    // Each name must match its own id, so a row updated with another row's value would not be
    // counted.
    const std::string updated = "SELECT CAST(COUNT(*) AS CHAR) FROM t WHERE name = CONCAT('new', id)";
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows(updated)), "1025");
    // Nothing is committed by the operator, and all rows are there at the commit.
    EXPECT_EQ(Brix::Testing::RowsText(db.CommittedRows(updated)), "0");
    // The commit is left to the caller, here the test.
    db.connection.commit();
    run.reset();
    EXPECT_EQ(Brix::Testing::RowsText(db.CommittedRows(updated)), "1025");
}

TEST_F(SqlUpdateOpTest, UuidConditionsGoAsSixteenBytesAndEmptyInputsSendNothing)
{
    db.Execute(
        "INSERT INTO t VALUES (1, 'old', UNHEX('00112233445566778899AABBCCDDEEFF')), (2, 'old', NULL)");
    auto table = MakeTable({{"label", ColumnType::STRING}, {"uid", ColumnType::UUID}}, {{"new", kNull}});
    // The uid cell starts as null and is filled by hand: the dictionary gives a code for the UUID,
    // and that code is written to column 1, row 0.
    auto& dictionary = dynamic_cast<BaseDictionary<boost::uuids::uuid>&>(*table->getDictionary(1, 0));
    table->setSurrogateValue0(
        1, 0,
        dictionary.getCodeForValue(boost::uuids::string_generator()("00112233-4455-6677-8899-aabbccddeeff")));
    const std::string plan =
        UpdatePlan({"label", "uid"}, R"("tname":"t","columns":[{"name":"label","as":"name"}],)"
                                     R"("column_condition":{"src_columns":["uid"],)"
                                     R"("dst_columns":["u"]})");
    auto run = db.PlanRun();
    run->sources["src"] = table;
    run->Run(plan, "upd");
    // The UUID's bytes match the first row. The second row's u is NULL, which no equality
    // condition matches, so its name stays.
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows("SELECT id, name FROM t ORDER BY id")), "1|new;2|old");

    auto empty = db.PlanRun();
    empty->sources["src"] = MakeTable({{"label", ColumnType::STRING}, {"uid", ColumnType::UUID}}, {});
    empty->Run(plan, "upd");
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows("SELECT id, name FROM t ORDER BY id")), "1|new;2|old");
}

TEST_F(SqlUpdateOpTest, ColumnsWithoutAWriterFailAndLeaveNothingToSendLater)
{
    db.Execute("INSERT INTO t (id, name) VALUES (1, 'old'), (2, 'old')");
    // The text of 600 characters exceeds the char[512] the name is bound with, so the operator
    // refuses it before the column's own limit of 100 matters.
    auto run = db.PlanRun();
    // The first row's update is complete and buffered when the second row's text fails.
    run->sources["src"] = MakeTable({{"key", ColumnType::INT32}, {"label", ColumnType::STRING}},
                                    {{1, "new"}, {2, std::string(600, 'x')}});
    EXPECT_THAT(
        run->Failure(UpdatePlan({"key", "label"}, R"("tname":"t","columns":[{"name":"label","as":"name"}],)"
                                                  R"("column_condition":{"src_columns":["key"],)"
                                                  R"("dst_columns":["id"]})")),
        HasSubstr("Input string value is too large"));
    // Rolling back first and destroying the run afterwards lets the next read cover the end of
    // both.
    db.connection.rollback();
    run.reset();
    EXPECT_EQ(Brix::Testing::RowsText(db.CommittedRows("SELECT id, name FROM t ORDER BY id")), "1|old;2|old");

    auto timestamps = db.PlanRun();
    auto table = std::make_shared<CTable>(std::vector<ColumnDescription>{
        {"key", ColumnType::INT32, 512, ColumnMetadataType::Plain, kColumnOptions},
        {"at", ColumnType::DATE_TIME, 512, ColumnMetadataType::Plain, kColumnOptions}});
    PutCell(*table, 0, 0, Cell(1));
    // The timestamp is null, so the failure depends on the column's type and not on a value.
    table->setNullValue0(1, 0);
    timestamps->sources["src"] = table;
    // This is the text of std::bad_function_call, thrown when an empty std::function is called:
    // DATE_TIME has no writer.
    EXPECT_EQ(
        timestamps->Failure(UpdatePlan({"key", "at"}, R"("tname":"t","columns":[{"name":"at","as":"name"}],)"
                                                      R"("column_condition":{"src_columns":["key"],)"
                                                      R"("dst_columns":["id"]})")),
        "bad_function_call");
    timestamps.reset();
    EXPECT_EQ(Brix::Testing::RowsText(db.CommittedRows("SELECT id, name FROM t ORDER BY id")), "1|old;2|old");
}

TEST_F(SqlUpdateOpTest, AnEmptyConditionLeavesTheWhereClauseOpen)
{
    auto run = db.PlanRun();
    // The source has no rows, yet the run fails, so the statement reaches the database even when
    // there is nothing to update.
    run->sources["src"] = MakeTable({{"label", ColumnType::STRING}}, {});
    EXPECT_THAT(
        run->Failure(UpdatePlan({"label"}, R"("tname":"t","columns":[{"name":"label","as":"name"}],)"
                                           R"("column_condition":{"src_columns":[],"dst_columns":[]})")),
        HasSubstr("SQL syntax"));
    // With no column pairs nothing follows WHERE, which is the syntax error reported above.
    EXPECT_EQ(dynamic_cast<CSqlUpdateOp&>(run->Operator("upd")).statementText,
              "UPDATE t SET name=:_name<char[512]> WHERE ");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
