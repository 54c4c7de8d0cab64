// Batches of 250 computers through the static groups mapper on the test
// database (BRIX_TEST_ODBC), against the same rows written with plain
// multi-row statements through the same ODBC layer. BRIX_BENCH_COMPUTERS
// computers (default 2,500) sit in one static group, seeded with their object
// ids and change-log rows before each iteration, and a fresh hierarchy loads
// them. Timed per iteration, in this order so that a changing machine load
// falls on all alike:
//  - plain: the rows written again with new names, 250 to one multi-row
//    INSERT ... ON DUPLICATE KEY UPDATE, one transaction per batch;
//  - rename: the same new names through RenameComputers, which changes the
//    hierarchy, writes every row through usp_computers_store and registers
//    every change, 250 computers to a transaction;
//  - removal: the computers removed through RemoveComputer with batched
//    removal on, 250 to a call: out of the hierarchy, one record batch per
//    call written through usp_computers_store, every change registered.
// Reports the three times in milliseconds and "rename_vs_plain" and
// "removal_vs_plain", the mapper's time divided by the plain one.
#include <benchmark/benchmark.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/Transaction.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::UuidLiteral;
using Mapper = CStaticGroupsManagementMapper;
using Uuid = boost::uuids::uuid;

constexpr const char* kRoot = "00000000-0000-0000-7001-000000000001";
constexpr const char* kLost = "00000000-0000-0000-7001-000000000002";
constexpr const char* kRoom = "00000000-0000-0000-0c0c-000000000003";
constexpr const char* kAdmin = "00000000-0000-0000-0c0c-000000000001";
constexpr const char* kGroupAccessType = "00000000-0000-0000-7004-000000000000";
constexpr std::size_t kBatch = 250;
constexpr int kFirstComputerId = 1000;

int Computers()
{
    const char* value = std::getenv("BRIX_BENCH_COMPUTERS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 2500;
}

Uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

std::string ComputerUuid(int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0c0d-%012d", number);
    return text;
}

/// Runs the statements in one transaction of the pool.
void Execute(const std::shared_ptr<Brix::Database::Database::CConnectionPool>& pool,
             const std::vector<std::string>& statements)
{
    CTransaction transaction(pool, "Bench");
    for (const auto& statement : statements)
        transaction.GetConnection().direct_exec(statement.c_str());
    transaction.Commit();
}

/// Multi-row statements of the rows, kBatch to one: `head` + rows + `tail`.
std::vector<std::string> Batches(const std::string& head, const std::vector<std::string>& rows,
                                 const std::string& tail = {})
{
    std::vector<std::string> statements;
    for (std::size_t first = 0; first < rows.size(); first += kBatch)
    {
        std::string statement = head;
        for (std::size_t i = first; i < rows.size() && i < first + kBatch; ++i)
            statement += (i == first ? " (" : ", (") + rows[i] + ")";
        statements.push_back(statement + tail);
    }
    return statements;
}

/// The installed database with the root, the lost and found group and the
/// room of the computers, a console user who writes them all, the seeding
/// statements of the computers and the plain statements that write them
/// again under new names.
struct Setting
{
    Setting()
        : database("brixbenchstaticgroups"), pool(Brix::Bench::MakeBenchPool(database.ConnectionString()))
    {
        otl_connect connection;
        connection.rlogon(database.ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        for (const char* table : {"tbl_static_groups", "tbl_computers", "tbl_objects_placement",
                                  "tbl_static_object_changes", "tbl_static_object_ids"})
            connection.direct_exec((std::string("DELETE FROM ") + table).c_str());
        Brix::Testing::CAccessSeed seed;
        seed.staticGroups = {{1, U(kRoot), {}, 0, "All"},
                             {2, U(kLost), U(kRoot), 1, "Lost"},
                             {3, U(kRoom), U(kRoot), 1, "Room"}};
        const Uuid securityGroup = U("00000000-0000-0000-0c0c-000000000010");
        const Uuid permissionSet = U("00000000-0000-0000-0c0c-000000000020");
        seed.AddConsoleUser({1, U(kAdmin), "benchadmin", {}}, 10, securityGroup, 20, permissionSet);
        seed.AddPermissionSetAccess(20, U(kRoot), {U(kGroupAccessType)}, true, true, true);
        for (int i = 0; i < Computers(); ++i)
            seed.placements.push_back({kFirstComputerId + i, U(ComputerUuid(i)), 11, 0, 3, U(kRoom)});
        seed.Write(connection);
        connection.logoff();

        std::vector<std::string> computerRows;
        std::vector<std::string> idRows;
        std::vector<std::string> changeRows;
        std::vector<std::string> renamedRows;
        for (int i = 0; i < Computers(); ++i)
        {
            const std::string uuid = UuidLiteral(ComputerUuid(i));
            const std::string id = std::to_string(kFirstComputerId + i);
            const std::string fixed =
                ", " + uuid + ", 3, " + UuidLiteral(kRoom) + ", 'host" + std::to_string(i);
            computerRows.push_back(id + fixed + "', 'bench', 0, 0, 0");
            renamedRows.push_back(id + fixed + "-renamed', 'bench', 0, 0, 0");
            idRows.push_back(id + ", " + uuid);
            changeRows.push_back(uuid + ", 1, 1, 11");
            newNames[ComputerUuid(i)] = "host" + std::to_string(i) + "-renamed";
            Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
            identification.mutable_uuid()->set_uuid(ComputerUuid(i));
            identification.set_versionguard(-1);
            if (removals.empty() || removals.back().size() == kBatch)
                removals.emplace_back();
            removals.back().push_back(identification);
        }
        const std::string columns =
            "INSERT INTO tbl_computers (computer_id, computer_uuid, parent_id, parent_uuid, computer_name, "
            "computer_comment, muted, removed, computer_type) VALUES";
        seedStatements = {
            "DELETE FROM tbl_computers",
            "DELETE FROM tbl_static_object_ids WHERE object_id >= " + std::to_string(kFirstComputerId),
            "DELETE FROM tbl_static_object_changes WHERE object_type = 11"};
        for (auto& statements :
             {Batches(columns, computerRows),
              Batches("INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES", idRows),
              Batches("INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, "
                      "object_version, object_type) VALUES",
                      changeRows)})
            seedStatements.insert(seedStatements.end(), statements.begin(), statements.end());
        plainStatements =
            Batches(columns, renamedRows,
                    " ON DUPLICATE KEY UPDATE computer_name = VALUES(computer_name), parent_id = "
                    "VALUES(parent_id), parent_uuid = VALUES(parent_uuid), computer_comment = "
                    "VALUES(computer_comment), muted = VALUES(muted), removed = VALUES(removed), "
                    "computer_type = VALUES(computer_type)");
    }

    /// Seeds the computers afresh and makes a new hierarchy and mapper,
    /// loaded and with the access list built, as a started server has them.
    void Reset()
    {
        Execute(pool, seedStatements);
        mapper.reset();
        published =
            std::make_shared<CHierarchyMap>(std::make_shared<CHierarchyMap>(nullptr, nullptr), nullptr);
        Brix::Testing::InstallLoaders(*published, pool, DatabaseType::MySQL);
        mapper = std::make_unique<Mapper>(DatabaseType::MySQL, pool, published.get(), &changes);
        Brix::Testing::InitializeAcl(*published, pool, DatabaseType::MySQL);
        Brix::Testing::AddAclUsers(*published, pool, DatabaseType::MySQL, {kAdmin});
    }

    void WritePlain()
    {
        for (const auto& statement : plainStatements)
            Execute(pool, {statement});
    }

    Brix::Testing::CScratchDatabase database;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    CStaticObjectChangesMapper changes;
    std::shared_ptr<CHierarchyMap> published;
    std::unique_ptr<Mapper> mapper;
    Mapper::NewComputerNames newNames;
    std::vector<std::vector<Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification>> removals;
    std::vector<std::string> seedStatements;
    std::vector<std::string> plainStatements;
};

using Brix::Bench::SecondsSince;

std::string Count(const std::string& connectionString, const std::string& sql)
{
    return Brix::Testing::QueryText(connectionString, sql);
}

void BM_ComputerBatchesThroughMapperVsPlainStatements(benchmark::State& state)
{
    // The pool and the mapper take their loggers when they are made.
    Brix::Bench::StartTraceLog("brix-staticgroups-bench.log");
    Setting setting;
    const std::string computers = std::to_string(Computers());
    double plainSeconds = 0;
    double renameSeconds = 0;
    double removalSeconds = 0;
    for (auto _ : state)
    {
        setting.Reset();
        auto start = std::chrono::steady_clock::now();
        setting.WritePlain();
        const double plain = SecondsSince(start);

        setting.Reset();
        start = std::chrono::steady_clock::now();
        setting.mapper->RenameComputers(nullptr, kAdmin, setting.newNames, false);
        const double rename = SecondsSince(start);
        if (Count(setting.database.ConnectionString(),
                  "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_static_object_changes WHERE object_type = 11 AND "
                  "object_version "
                  "= 2") != computers)
        {
            state.SkipWithError("the mapper did not rename every computer");
            return;
        }

        setenv("QUOR_DB_BATCHED_OPS", "", 1);
        start = std::chrono::steady_clock::now();
        for (const auto& batch : setting.removals)
            setting.mapper->RemoveComputer(nullptr, kAdmin, batch, false);
        const double removal = SecondsSince(start);
        unsetenv("QUOR_DB_BATCHED_OPS");
        if (Count(setting.database.ConnectionString(),
                  "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_computers WHERE removed = 1") != computers)
        {
            state.SkipWithError("the mapper did not remove every computer");
            return;
        }
        plainSeconds += plain;
        renameSeconds += rename;
        removalSeconds += removal;
        state.SetIterationTime(plain + rename + removal);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["computers"] = Computers();
    state.counters["plain_ms"] = 1000 * plainSeconds / runs;
    state.counters["rename_ms"] = 1000 * renameSeconds / runs;
    state.counters["removal_ms"] = 1000 * removalSeconds / runs;
    state.counters["rename_vs_plain"] = renameSeconds / plainSeconds;
    state.counters["removal_vs_plain"] = removalSeconds / plainSeconds;
}
BENCHMARK(BM_ComputerBatchesThroughMapperVsPlainStatements)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
