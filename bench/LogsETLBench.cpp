// Batches of 1,000 received logs of one log type through the logs ETL
// mapper's ProcessETLData (sources, duplicate check, the plan run with its
// change sequence numbers), against the same fact rows written into the same
// table with plain multi-row INSERT statements on the project's ODBC layer,
// one transaction per batch. Log types 129 (a plain event plan), 220 (a status
// plan with key frames) and 93 (an event plan with dimensions and the
// front-end table). BRIX_BENCH_BATCHES sets the number of batches per
// iteration (default 20); "logs_per_s" is the ETL's rate, "plain_rows_per_s"
// the plain writes' rate and "ratio" the first over the second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/DatabaseBenchSupport.h"
#include "database/etl/LogsETLMapper.h"
#include "database/etl/testing/LogValues.h"
#include "database/etl/testing/TestTranslator.h"
#include "database/installer/DatabaseInstaller.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/odbc/ModuleFeatureToggling.h"
#include "database/odbc/OtlStream.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/ResultRows.h"

namespace
{

namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Database::CSerializedRow;
using Brix::Common::Database::SerializedRowsByLogType;
using Clock = std::chrono::steady_clock;

constexpr int kBatchLogs = 1000;
constexpr int kSources = 50;
constexpr int kRowsPerStatement = 250;

int BenchBatches()
{
    const char* value = std::getenv("BRIX_BENCH_BATCHES");
    return value != nullptr ? std::max(1, std::atoi(value)) : 20;
}

std::string SourceUuid(int source)
{
    char text[37];
    std::snprintf(text, sizeof text, "30000000-0000-0000-0000-%012d", source);
    return text;
}

std::string FactTable(std::int32_t logType)
{
    std::string name = "tblf_" + Brix::Common::Logs::GetLogTypeName(logType);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// One batch of the log type: event logs from 50 sources with sequence
// numbers unique over the run; status logs as key frame `batch` of 1,000
// sources, one row each.
SerializedRowsByLogType MakeBatch(std::int32_t logType, int batch, bool status)
{
    const auto& registry = Brix::Common::Logs::GetLogTypeRegistry();
    const auto sourceSymbol = registry.GetLogDescriptor(logType)->GetSourceUuidSymbol(logType);
    SerializedRowsByLogType rows;
    auto& list = rows[logType];
    list.reserve(kBatchLogs);
    for (int i = 0; i < kBatchLogs; ++i)
    {
        CSerializedRow row;
        row.data = Brix::Testing::Values(logType, 1 + i % 28);
        row.data->SetUuid(sourceSymbol, SourceUuid(status ? i : i % kSources));
        const std::int64_t sequence = status ? -1 : static_cast<std::int64_t>(batch) * kBatchLogs + i;
        row.metadata =
            std::make_shared<Brix::Common::Logs::CMetadata>(logType, sequence, status ? batch + 1 : -1);
        list.push_back(std::move(row));
    }
    return rows;
}

// A fact table column: its name and the bind type its values travel in.
struct Column
{
    enum class Kind
    {
        Integer,
        Bytes,
        Text
    };
    std::string name;
    Kind kind;
    std::string bind;
};

std::vector<Column> Columns(otl_connect& db, const std::string& table)
{
    std::vector<Column> columns;
    for (const auto& row : Brix::Testing::ResultRows(
             db,
             "SELECT COLUMN_NAME, DATA_TYPE, CAST(IFNULL(CHARACTER_MAXIMUM_LENGTH, 32) AS CHAR) FROM "
             "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" +
                 table + "' ORDER BY ORDINAL_POSITION"))
    {
        const std::string& type = row[1];
        if (type.find("int") != std::string::npos)
            columns.push_back({row[0], Column::Kind::Integer, "bigint"});
        else if (type == "binary")
            columns.push_back({row[0], Column::Kind::Bytes, "raw[" + row[2] + "]"});
        else
            columns.push_back(
                {row[0], Column::Kind::Text, "char[" + std::to_string(std::stoi(row[2]) + 1) + "]"});
    }
    return columns;
}

// One stored value in the form it is bound in.
struct Value
{
    bool null = false;
    long long integer = 0;
    std::string text;
};
using Row = std::vector<Value>;

// The rows as read back (bytes as hexadecimal digits, NULL as "NULL"),
// turned into the values of their bind types.
std::vector<Row> Typed(const std::vector<Column>& columns, const std::vector<Brix::Testing::ResultRow>& rows)
{
    std::vector<Row> typed;
    for (const auto& row : rows)
    {
        Row values(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c)
        {
            if (row[c] == "NULL")
                values[c].null = true;
            else if (columns[c].kind == Column::Kind::Integer)
                values[c].integer = std::stoll(row[c]);
            else if (columns[c].kind == Column::Kind::Bytes)
                for (std::size_t i = 0; i + 1 < row[c].size(); i += 2)
                    values[c].text += static_cast<char>(std::stoi(row[c].substr(i, 2), nullptr, 16));
            else
                values[c].text = row[c];
        }
        typed.push_back(std::move(values));
    }
    return typed;
}

// The rows in one multi-row INSERT per 250 rows, the values bound in their
// columns' types.
void PlainInsert(otl_connect& db, const std::string& table, const std::vector<Column>& columns,
                 const std::vector<Row>& rows)
{
    std::string head = "INSERT INTO " + table + " (";
    for (std::size_t c = 0; c < columns.size(); ++c)
        head += (c == 0 ? "" : ",") + columns[c].name;
    head += ") VALUES ";
    for (std::size_t first = 0; first < rows.size(); first += kRowsPerStatement)
    {
        const std::size_t count = std::min<std::size_t>(kRowsPerStatement, rows.size() - first);
        std::string sql = head;
        for (std::size_t r = 0; r < count; ++r)
        {
            sql += r == 0 ? "(" : ",(";
            for (std::size_t c = 0; c < columns.size(); ++c)
                sql += (c == 0 ? ":v" : ",:v") + std::to_string(r) + "_" + std::to_string(c) + "<" +
                       columns[c].bind + ">";
            sql += ")";
        }
        otl_nocommit_stream insert(1, sql.c_str(), db);
        for (std::size_t r = first; r < first + count; ++r)
            for (std::size_t c = 0; c < columns.size(); ++c)
            {
                const auto& value = rows[r][c];
                if (value.null)
                    insert << otl_null();
                else if (columns[c].kind == Column::Kind::Integer)
                    insert << value.integer;
                else if (columns[c].kind == Column::Kind::Bytes)
                    insert.write_bytes(value.text.data(), static_cast<long long>(value.text.size()));
                else
                    insert << value.text;
            }
        insert.close();
    }
}

void BM_LogsETLAgainstPlainInserts(benchmark::State& state)
{
    const auto logType = static_cast<std::int32_t>(state.range(0));
    const bool status =
        Brix::Common::Logs::GetLogTypeRegistry().GetLogDescriptor(logType)->GetDescriptor().IsDeltaLogType(
            logType);
    const int batches = BenchBatches();
    const std::string table = FactTable(logType);
    Brix::Bench::StartTraceLog("brix-logs-etl-bench-trace.log");

    Brix::Testing::CPooledScratchDatabase database("brixlogsetlbench");
    otl_connect db;
    db.rlogon(database.Cs().c_str(), 0);
    Brix::Database::Installer::InstallDatabase(db, Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL);
    const auto columns = Columns(db, table);
    std::shared_ptr<Brix::Common::Kernel::ITranslator> translator =
        std::make_shared<Brix::Testing::CTestTranslator>();

    double etlSeconds = 0;
    double plainSeconds = 0;
    std::int64_t logs = 0;
    std::int64_t plainRows = 0;
    int run = 0;
    for (auto _ : state)
    {
        auto mapper = std::make_shared<Server::CLogsETLMapper>(
            0, database.Pool(), std::make_shared<Server::CModuleFeatureToggling>(), SourceUuid(999999),
            nullptr);
        std::vector<std::vector<Row>> written;
        for (int b = 0; b < batches; ++b, ++run)
        {
            auto batch = MakeBatch(logType, run, status);
            const std::string counter = Brix::Testing::QueryText(
                database.Cs(),
                "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = '_log_seq_CSN'");
            const auto start = Clock::now();
            benchmark::DoNotOptimize(mapper->ProcessETLData(batch, translator, {}));
            etlSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            for (const auto& row : batch[logType])
                if (!row.result.succeeded)
                {
                    state.SkipWithError(row.result.message.c_str());
                    return;
                }
            logs += static_cast<std::int64_t>(batch[logType].size());
            // The batch's fact rows, for the plain writes.
            const std::string first = counter.empty() ? "1" : counter;
            written.push_back(Typed(
                columns, Brix::Testing::ResultRows(db, "SELECT * FROM " + table + " WHERE csn >= " + first)));
            db.commit();
        }

        db.direct_exec(("DELETE FROM " + table).c_str());
        db.commit();
        for (const auto& rows : written)
        {
            const auto start = Clock::now();
            PlainInsert(db, table, columns, rows);
            db.commit();
            plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            plainRows += static_cast<std::int64_t>(rows.size());
        }
    }
    db.logoff();
    state.counters["logs_per_s"] = etlSeconds > 0 ? logs / etlSeconds : 0;
    state.counters["plain_rows_per_s"] = plainSeconds > 0 ? plainRows / plainSeconds : 0;
    state.counters["ratio"] =
        plainSeconds > 0 && etlSeconds > 0 ? (logs / etlSeconds) / (plainRows / plainSeconds) : 0;
}

BENCHMARK(BM_LogsETLAgainstPlainInserts)
    ->Arg(129)
    ->Arg(220)
    ->Arg(93)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
