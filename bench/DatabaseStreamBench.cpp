// Cost of the statement stream over plain ODBC calls: both insert the same
// rows (integer, text, 16-byte identifier, 64-bit integer, timestamp) in
// batches of 1,000 and read them back, on the test database (BRIX_TEST_ODBC).
// BRIX_BENCH_ROWS sets the row count (default 100,000). The third benchmark
// runs both in each iteration and reports their ratio.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/uuid.hpp>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/DatabaseBenchSupport.h"
#include "bench/OdbcCheck.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/odbc/TextConversion.h"

namespace
{

using Brix::Bench::BenchRows;
using Brix::Bench::Connect;
using Brix::Bench::RowId;
using Brix::Bench::RowName;

using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
namespace Text = Brix::Database::Common::DAL::OdbcOtl;

// Both passes build the table anew, insert the rows, commit, read everything back and return a
// checksum, so either can run alone or after the other on the same connection. This constant is
// the batch size on both sides: the stream's buffer size for insert and select, and the length of
// the parameter and row arrays in PlainPass. The ratio compares like with like only while both use
// it.
constexpr int kBatch = 1000;

// Ids start at 0 in each pass and are the primary key, so a table left from an earlier pass would
// reject them. Each pass calls this itself, which puts the drop and create inside the measured
// time of both.
void PrepareTable(otl_connect& db)
{
    db.direct_exec("DROP TABLE IF EXISTS bench_stream_rows");
    db.direct_exec(
        "CREATE TABLE bench_stream_rows (id INT PRIMARY KEY, name VARCHAR(64), uid BINARY(16), amount "
        "BIGINT, "
        "created DATETIME) CHARACTER SET utf8mb4");
    db.commit();
}

// Returns a checksum of what was read so nothing is optimised away.
long long StreamPass(otl_connect& db, int rows)
{
    PrepareTable(db);
    const auto created = boost::posix_time::time_from_string("2024-05-01 12:00:00");
    {
        // The inner block destroys the insert stream before the commit. There is no explicit
        // flush, so a last batch of fewer than kBatch rows depends on that destruction to be sent
        // in time.
        COtlNocommitLobStream insert(
            kBatch,
            "INSERT INTO bench_stream_rows (id, name, uid, amount, created) VALUES (:p1<int>, "
            ":p2<char[64]>, :p3<raw[16]>, :p4<bigint>, :p5<timestamp>)",
            db, false, 32768);
        for (int i = 0; i < rows; ++i)
            insert << i << RowName(i) << RowId(i) << static_cast<long long>(i) * 1000 << created;
    }
    db.commit();
    long long checksum = 0;
    COtlNocommitLobStream select(kBatch, "SELECT id, name, uid, amount, created FROM bench_stream_rows", db,
                                 false, 32768);
    int id = 0;
    std::string name;
    boost::uuids::uuid uid{};
    long long amount = 0;
    otl_datetime time;
    while (!select.eof())
    {
        select >> id >> name >> uid >> amount >> time;
        // A plain sum does not depend on row order, so the SELECT needs no ORDER BY. Row 7 adds 7,
        // its name length in bytes, the last byte of its identifier, 7000 and the seconds, which
        // are 0 here.
        checksum += id + static_cast<long long>(name.size()) + uid.data[15] + amount + time.second;
    }
    db.commit();
    return checksum;
}

using Brix::Bench::CheckOdbc;

// The same work with plain ODBC calls: column-wise parameter and row arrays
// of 1,000, text as UTF-16 converted from and to UTF-8.
long long PlainPass(otl_connect& db, int rows)
{
    PrepareTable(db);
    // The statement runs on the connection that db holds, so db.commit() also covers what is
    // inserted through plain ODBC. Only statement handles are freed here; the connection handle
    // stays with db.
    auto* dbc = static_cast<SQLHDBC>(db.get_hdbc());
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");

    // The driver keeps the addresses of these buffers from binding until execution or fetch, so
    // the vectors must not be resized in between. Most of them serve again as row buffers for the
    // read.
    std::vector<SQLINTEGER> ids(kBatch);
    std::vector<char16_t> names(kBatch * 64);
    std::vector<SQLLEN> nameLengths(kBatch);
    std::vector<unsigned char> uids(kBatch * 16);
    std::vector<SQLLEN> uidLengths(kBatch, 16);
    std::vector<SQLBIGINT> amounts(kBatch);
    std::vector<SQL_TIMESTAMP_STRUCT> times(kBatch);
    SQLCHAR insert[] =
        "INSERT INTO bench_stream_rows (id, name, uid, amount, created) VALUES (?, ?, ?, ?, ?)";
    CheckOdbc(SQLPrepare(stmt, insert, SQL_NTS), SQL_HANDLE_STMT, stmt, "SQLPrepare");
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids.data(), 0, nullptr);
    // For text and binary the buffer length is also the step from one row to the next: 128 bytes
    // are 64 UTF-16 units, so row r starts at names[r * 64]. The fill loop must use the same step.
    // Fixed-size types pass 0 because their C type gives the step.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 63, 0, names.data(), 128,
                     nameLengths.data());
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 16, 0, uids.data(), 16,
                     uidLengths.data());
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, amounts.data(), 0, nullptr);
    SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, times.data(),
                     0, nullptr);
    int filled = 0;
    auto execute = [&]
    {
        // Only the filled part of the arrays is sent. With 2,500 rows the statement runs with
        // 1,000, 1,000 and 500 sets; a fixed size would send stale rows of the previous batch
        // again and hit the primary key. The attribute is an integer passed in a pointer argument,
        // not an address.
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(filled)), 0);
        CheckOdbc(SQLExecute(stmt), SQL_HANDLE_STMT, stmt, "SQLExecute");
        filled = 0;
    };
    for (int i = 0; i < rows; ++i)
    {
        ids[filled] = i;
        const std::u16string name = Text::Utf8ToUtf16(RowName(i));
        std::memcpy(&names[filled * 64], name.data(), name.size() * 2);
        // ODBC counts lengths in bytes even for wide text, hence two per UTF-16 unit. The slot has
        // 64 units and the parameter is declared with 63, so names have to stay within that.
        nameLengths[filled] = static_cast<SQLLEN>(name.size() * 2);
        const auto uid = RowId(i);
        std::memcpy(&uids[filled * 16], uid.data, 16);
        amounts[filled] = static_cast<SQLBIGINT>(i) * 1000;
        times[filled] = SQL_TIMESTAMP_STRUCT{2024, 5, 1, 12, 0, 0, 0};
        if (++filled == kBatch)
            execute();
    }
    // Skipped when the row count is zero or an exact multiple of kBatch, since execute has then
    // already reset filled to 0.
    if (filled > 0)
        execute();
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    db.commit();

    // A new statement handle starts without the parameter bindings and set size of the insert, so
    // the buffers can be bound again as columns.
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    SQLCHAR select[] = "SELECT id, name, uid, amount, created FROM bench_stream_rows";
    CheckOdbc(SQLExecDirect(stmt, select, SQL_NTS), SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    SQLULEN fetched = 0;
    std::vector<SQLLEN> idInd(kBatch), amountInd(kBatch), timeInd(kBatch);
    // VARCHAR(64) holds up to 64 characters, each of which may need two UTF-16 units, and the
    // driver adds a terminator: 64 * 2 + 1 = 129.
    std::vector<char16_t> readNames(kBatch * 129);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kBatch)),
                   0);
    // The driver writes the number of rows of each fetch into this variable, so it must outlive
    // the fetch loop.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), 0, idInd.data());
    SQLBindCol(stmt, 2, SQL_C_WCHAR, readNames.data(), 129 * 2, nameLengths.data());
    SQLBindCol(stmt, 3, SQL_C_BINARY, uids.data(), 16, uidLengths.data());
    SQLBindCol(stmt, 4, SQL_C_SBIGINT, amounts.data(), 0, amountInd.data());
    SQLBindCol(stmt, 5, SQL_C_TYPE_TIMESTAMP, times.data(), 0, timeInd.data());
    long long checksum = 0;
    for (;;)
    {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        // A fetch returns up to kBatch rows; for 2,500 rows fetched is 1,000, 1,000 and 500, and
        // the next call gives SQL_NO_DATA. That code is tested first because it marks the normal
        // end rather than a failure.
        CheckOdbc(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
        for (SQLULEN r = 0; r < fetched; ++r)
        {
            const std::string name =
                Text::Utf16ToUtf8(&readNames[r * 129], static_cast<std::size_t>(nameLengths[r] / 2));
            boost::uuids::uuid uid{};
            std::memcpy(uid.data, &uids[r * 16], 16);
            // The terms must match those in StreamPass, or the comparison of the two checksums
            // fails although the data is the same.
            checksum +=
                ids[r] + static_cast<long long>(name.size()) + uid.data[15] + amounts[r] + times[r].second;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    db.commit();
    return checksum;
}

// The pass is a template argument, so both benchmarks share this body. Connecting happens before
// the loop and is not timed; without a connection the benchmark returns before its first
// iteration.
template <long long (*Pass)(otl_connect&, int)>
void BM_Pass(benchmark::State& state)
{
    otl_connect db;
    if (!Connect(state, db))
        return;
    const int rows = BenchRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(db, rows));
    // Each row counts twice, once written and once read back.
    state.SetItemsProcessed(state.iterations() * rows * 2);
    db.direct_exec("DROP TABLE IF EXISTS bench_stream_rows");
}

// Both passes in each iteration; "ratio" is stream time over plain time.
void BM_StreamVersusPlainOdbc(benchmark::State& state)
{
    otl_connect db;
    if (!Connect(state, db))
        return;
    const int rows = BenchRows();
    double streamSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        // The middle reading ends the stream pass and starts the plain one, so nothing between
        // them goes uncounted. The checksum comparison comes after the last reading and is not
        // timed.
        auto t0 = std::chrono::steady_clock::now();
        const long long a = StreamPass(db, rows);
        auto t1 = std::chrono::steady_clock::now();
        const long long b = PlainPass(db, rows);
        auto t2 = std::chrono::steady_clock::now();
        if (a != b)
            state.SkipWithError("the two passes read different data");
        streamSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["stream_s"] = streamSeconds / static_cast<double>(state.iterations());
    state.counters["plain_s"] = plainSeconds / static_cast<double>(state.iterations());
    // Both totals cover the same iterations, so their quotient needs no averaging. 3 s of stream
    // time against 2 s of plain time gives 1.5: the stream takes half as long again.
    state.counters["ratio"] = plainSeconds > 0 ? streamSeconds / plainSeconds : 0;
    db.direct_exec("DROP TABLE IF EXISTS bench_stream_rows");
}

BENCHMARK(BM_Pass<StreamPass>)->Name("BM_StatementStream")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass<PlainPass>)->Name("BM_PlainOdbc")->Unit(benchmark::kMillisecond);
// The iteration count is fixed because each iteration already runs two full passes.
BENCHMARK(BM_StreamVersusPlainOdbc)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
