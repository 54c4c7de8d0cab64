/*
 * Checks the exact text the print operator writes to standard output. Printed runs a two-node plan
 * on a table and returns what was captured, and the tests compare frame, labels, row limit and the
 * empty table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

std::string Printed(const std::shared_ptr<CTable>& table, const std::string& columns = "[]")
{
    CPlanRun run;
    run.sources["src"] = table;
    // Capturing has to begin before the engine runs, as the output is written during the pull.
    testing::internal::CaptureStdout();
    // The engine pulls the printer once; every pull prints.
    run.engine->Run(ParsePlanText(R"({"nodes":{"src":)" + SourceNode({}) +
                                  R"(,"print0":{"type":"PRINT_PLAN_NODE","columns":)" + columns +
                                  R"(}},"edges":[["src","print0"]]})"));
    return testing::internal::GetCapturedStdout();
}

TEST(TablePrinterTest, PrintsAFramedTableOfTheFirstRows)
{
    // Cells are right-aligned, with one space before the widest: "1234" and "NULL" make id five
    // wide. The line break at the end of "x" is not printed, so the frame stays whole.
    EXPECT_EQ(Printed(MakeTable({{"id", ColumnType::INT32}, {"name", ColumnType::STRING}},
                                {{1234, "ab"}, {kNull, "x\n"}}),
                      R"(["id","name"])"),
              "print0\n"
              "number of rows: 2\n"
              "+-----------+\n"
              "|   id| name|\n"
              "+-----------+\n"
              "| 1234|   ab|\n"
              "| NULL|    x|\n"
              "+-----------+\n");
}

TEST(TablePrinterTest, LabelsEveryColumnAndStopsAfterTwoHundredRows)
{
    // Of 250 rows 200 are printed and the last line reports the other 50; the count in the heading
    // is that of the printed rows. The unnamed column is labelled c0 after its position.
    std::vector<std::vector<Cell>> rows(250, {7, 8});
    const std::string text = Printed(MakeTable({{"", ColumnType::INT32}, {"v", ColumnType::INT16}}, rows));
    EXPECT_THAT(text,
                testing::StartsWith(
                    "print0\nnumber of rows: 200\n+---------+\n|  c0|   v|\n+---------+\n|   7|   8|\n"));
    EXPECT_THAT(text, testing::EndsWith("|   7|   8|\n+---------+\n...next 50 is not printed\n"));

    // An empty table still gets its header, with the closing frame line right below it.
    EXPECT_EQ(Printed(MakeTable({{"id", ColumnType::INT32}}, {})),
              "print0\nnumber of rows: 0\n+----+\n|  id|\n+----+\n+----+\n");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
