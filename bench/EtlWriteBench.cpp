// The ETL write operator against a plain multi-row INSERT on the same ODBC
// layer: both insert the same rows (integer, text, 16-byte identifier, 64-bit
// integer, timestamp) in blocks of 1,000 into the test database
// (BRIX_TEST_ODBC) and commit once per pass. BRIX_BENCH_ROWS sets the row
// count (default 100,000). The third benchmark runs both in each iteration
// and reports their rates and ratio.
#include <benchmark/benchmark.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/uuid.hpp>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/DatabaseBenchSupport.h"
#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/operators/SqlWriteOp.h"
#include "database/etl/plan/InsertPlanNode.h"
#include "database/etl/plan/PlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Table.h"
#include "database/odbc/OtlStream.h"

namespace
{

using Brix::Bench::BenchRows;
using Brix::Bench::Connect;
using Brix::Bench::RowId;
using Brix::Bench::RowName;

namespace ETL = Brix::Database::Common::DAL::OdbcOtl::Server::ETL;

// Inserts the same generated rows through the write operator and through a hand-written multi-row
// INSERT, with the table rebuilt outside the measured time. The operator takes its rows from
// column tables built beforehand, while the plain pass generates them as it writes. This constant
// sets the rows per table and per plain statement, so both sides split the work alike.
constexpr int kBlock = 1000;
// These names must match both the columns described in Block and those of the created table, since
// OperatorPass uses each one as source and as target.
const char* const kColumns[] = {"id", "name", "uid", "amount", "created"};

// The same moment as the otl_datetime in PlainPass; change both together, or the two sides insert
// different rows.
const boost::posix_time::ptime kCreated = boost::posix_time::time_from_string("2024-05-01 12:00:00");

// Every pass inserts ids from 0 into a primary key, so it needs an empty table. The callers run
// this outside their timed sections.
void PrepareTable(otl_connect& db)
{
    db.direct_exec("DROP TABLE IF EXISTS bench_etl_rows");
    db.direct_exec(
        "CREATE TABLE bench_etl_rows (id INT PRIMARY KEY, name VARCHAR(64), uid BINARY(16), amount "
        "BIGINT, created DATETIME) CHARACTER SET utf8mb4");
    db.commit();
}

// A table cell holds a code rather than the value: the column's dictionary gives the code, which
// is then stored for the row. T must be exactly the type of that dictionary, because the cast to a
// reference throws std::bad_cast otherwise.
template <class T>
void Put(ETL::AbstractTable& table, std::uint64_t column, std::uint64_t row, const T& value)
{
    auto& dictionary = dynamic_cast<ETL::BaseDictionary<T>&>(*table.getDictionary(column, 0));
    table.setSurrogateValue0(column, row, dictionary.getCodeForValue(value));
}

// One block of the rows [first, first + count), as a scan would hand it on.
std::shared_ptr<ETL::CTable> Block(int first, int count)
{
    using ETL::ColumnType;
    const auto column = [](const char* name, ColumnType type, std::int32_t size) {
        return ETL::ColumnDescription{name, type, size, ETL::ColumnMetadataType::Plain, ETL::kColumnOptions};
    };
    auto table = std::make_shared<ETL::CTable>(std::vector<ETL::ColumnDescription>{
        column("id", ColumnType::INT32, 512), column("name", ColumnType::STRING, 64),
        column("uid", ColumnType::UUID, 512), column("amount", ColumnType::INT64, 512),
        column("created", ColumnType::DATE_TIME, 512)});
    for (int r = 0; r < count; ++r)
    {
        // r counts within the block and i over all rows: in the block that starts at 2000, row 5
        // carries id 2005.
        const int i = first + r;
        const auto row = static_cast<std::uint64_t>(r);
        Put(*table, 0, row, std::int32_t{i});
        Put(*table, 1, row, RowName(i));
        Put(*table, 2, row, RowId(i));
        // The explicit widths select the dictionary type in Put. Widening before the
        // multiplication also keeps large ids from overflowing: 3,000,000 * 1000 does not fit in
        // 32 bits.
        Put(*table, 3, row, std::int64_t{i} * 1000);
        Put(*table, 4, row, kCreated);
    }
    return table;
}

// Hands its block to the INSERT operator above it.
class CBlockSource final : public ETL::COperator
{
public:
    CBlockSource(const std::shared_ptr<ETL::CPlanNode>& node, std::shared_ptr<ETL::CTable> table)
        : COperator(node)
    {
        outputBlock = std::make_shared<ETL::CBlock>();
        outputBlock->table = std::move(table);
    }
    // Every call returns the same block and there is no end-of-data result, so a source serves for
    // one block only. OperatorPass therefore makes a new one for each and asks its operator once.
    std::shared_ptr<ETL::CBlock> GetNext(std::int32_t) override { return outputBlock; }
};

// One INSERT operator per block, as the engine builds one per plan run.
void OperatorPass(otl_connect& db, int, const std::vector<std::shared_ptr<ETL::CTable>>& blocks)
{
    ETL::CExecutorEngine engine;
    engine.connection = &db;
    for (const auto& block : blocks)
    {
        auto sourceNode = std::make_shared<ETL::CPlanNode>(ETL::PlanNodeType::SCAN_PLAN_NODE);
        auto source = std::make_shared<CBlockSource>(sourceNode, block);
        // The insert node below receives only this plan node as its child; the reference set here
        // leads from the node to the source holding the block.
        sourceNode->operatorRef = source;
        auto node = std::make_shared<ETL::CInsertPlanNode>();
        node->name = "insert";
        node->tname = "bench_etl_rows";
        for (const char* name : kColumns)
            node->columnPairs.emplace_back(name, name);
        node->AddChild(sourceNode, -1);
        // The engine carries the connection, so it is set before Init and GetNext run. Building
        // the nodes and the operator is part of the measured time, for every block.
        ETL::CSqlWriteOp op(node);
        op.SetEngine(&engine);
        op.Init();
        benchmark::DoNotOptimize(op.GetNext(-1));
    }
    // One commit after all blocks, as in PlainPass, so both sides pay for the same number of
    // commits.
    db.commit();
}

// The same rows as one multi-row INSERT of 1,000 rows per block, the values
// written straight from the program's own variables.
void PlainPass(otl_connect& db, int rows, const std::vector<std::shared_ptr<ETL::CTable>>&)
{
    std::string statement = "insert into bench_etl_rows (id,name,uid,amount,created) values ";
    // Builds the value lists with a number in each placeholder, so that every variable in the
    // statement has its own name. For two rows the result is
    // (:a1<int>,...,:e1<timestamp>),(:a2<int>,...,:e2<timestamp>); with the semicolon after the
    // last list.
    const auto text = [](int block)
    {
        std::string values;
        for (int r = 1; r <= block; ++r)
        {
            const std::string n = std::to_string(r);
            values += "(:a" + n + "<int>,:b" + n + "<char[65]>,:c" + n + "<raw[16]>,:d" + n + "<bigint>,:e" +
                      n + "<timestamp>)";
            values += r == block ? ";" : ",";
        }
        return values;
    };
    const otl_datetime created(2024, 5, 1, 12, 0, 0);
    for (int first = 0; first < rows; first += kBlock)
    {
        // The last statement may be shorter, and its placeholders must match the rows written:
        // 2,500 rows give statements of 1,000, 1,000 and 500 lists.
        const int count = std::min(kBlock, rows - first);
        // The buffer size is 1 because one set of variables already covers the whole statement:
        // 1,000 rows make 5,000 variables. They have to be written row by row in the order of the
        // placeholders.
        otl_nocommit_stream insert(1, (statement + text(count)).c_str(), db);
        for (int i = first; i < first + count; ++i)
        {
            const auto uid = RowId(i);
            insert << i << RowName(i);
            insert.write_bytes(uid.data, 16);
            insert << static_cast<long long>(i) * 1000 << created;
        }
        insert.close();
    }
    db.commit();
}

// Called before the timed loops, so filling the dictionaries is not charged to the operator. For
// 2,500 rows it makes blocks starting at 0, 1000 and 2000, the last with 500 rows; for zero rows
// the list is empty.
std::vector<std::shared_ptr<ETL::CTable>> Blocks(int rows)
{
    std::vector<std::shared_ptr<ETL::CTable>> blocks;
    for (int first = 0; first < rows; first += kBlock)
        blocks.push_back(Block(first, std::min(kBlock, rows - first)));
    return blocks;
}

long long RowCount(otl_connect& db)
{
    otl_nocommit_stream count(1, "SELECT COUNT(*) FROM bench_etl_rows", db);
    long long rows = 0;
    count >> rows;
    return rows;
}

// One pass inserts every row; the table is made again, untimed, before each.
template <void (*Pass)(otl_connect&, int, const std::vector<std::shared_ptr<ETL::CTable>>&)>
void BM_Pass(benchmark::State& state)
{
    otl_connect db;
    if (!Connect(state, db))
        return;
    const int rows = BenchRows();
    // The blocks are built once and used again in every iteration. PlainPass ignores them and
    // takes them only to share the signature the template needs.
    const auto blocks = Blocks(rows);
    for (auto _ : state)
    {
        state.PauseTiming();
        PrepareTable(db);
        state.ResumeTiming();
        Pass(db, rows, blocks);
    }
    // The table is made again before each pass, so this count covers the last pass alone and is
    // compared with rows, not with rows times iterations.
    if (RowCount(db) != rows)
        state.SkipWithError("a pass did not insert every row");
    state.SetItemsProcessed(state.iterations() * rows);
    db.direct_exec("DROP TABLE IF EXISTS bench_etl_rows");
}

// Both in each iteration; rows per second of each and "ratio", the operator's
// rate over the plain one.
void BM_WriteOperatorVersusPlainInsert(benchmark::State& state)
{
    otl_connect db;
    if (!Connect(state, db))
        return;
    const int rows = BenchRows();
    const auto blocks = Blocks(rows);
    double operatorSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        PrepareTable(db);
        auto t0 = std::chrono::steady_clock::now();
        OperatorPass(db, rows, blocks);
        auto t1 = std::chrono::steady_clock::now();
        // The second rebuild lies between t1 and t2 and so belongs to neither side. It is needed
        // because the operator pass has just stored the same ids.
        PrepareTable(db);
        auto t2 = std::chrono::steady_clock::now();
        PlainPass(db, rows, blocks);
        auto t3 = std::chrono::steady_clock::now();
        operatorSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    const double total = static_cast<double>(rows) * static_cast<double>(state.iterations());
    state.counters["operator_rows_s"] = operatorSeconds > 0 ? total / operatorSeconds : 0;
    state.counters["plain_rows_s"] = plainSeconds > 0 ? total / plainSeconds : 0;
    // Both sides insert the same total, so the ratio of the rates is the inverse ratio of the
    // times. If the operator needs 2 s and the plain insert 3 s, the result is 1.5 and the
    // operator is the faster one.
    state.counters["ratio"] = operatorSeconds > 0 ? plainSeconds / operatorSeconds : 0;
    db.direct_exec("DROP TABLE IF EXISTS bench_etl_rows");
}

BENCHMARK(BM_Pass<OperatorPass>)->Name("BM_WriteOperator")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass<PlainPass>)->Name("BM_PlainMultiRowInsert")->Unit(benchmark::kMillisecond);
// Three iterations are fixed here; the two benchmarks above leave the count to the library.
BENCHMARK(BM_WriteOperatorVersusPlainInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
