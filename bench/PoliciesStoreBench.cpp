// Policies with their assignments through the policies store on the test
// database (BRIX_TEST_ODBC), against the same rows written and read with
// plain INSERT and SELECT statements through the same ODBC layer.
// BRIX_BENCH_POLICIES policies (default 1,000) of about 4 KiB of data each are
// assigned, round robin, to the relations of kGroups static groups. Timed per
// iteration, in this order so that a changing machine load falls on all alike:
//  - plain store: one transaction per policy with one INSERT of its stored
//    row (compressed beforehand, outside the timing), then one transaction
//    per group with the INSERT of its relation row and one INSERT per
//    assignment row;
//  - store: the same policies and assignments through the store's path, one
//    work per policy and one per group, as the store's create and assign
//    operations run them: the policy record (compressing its data), the
//    change log, the relation record with its target-hash recomputation at
//    commit;
//  - plain read: per policy one SELECT of its row, per group one SELECT of
//    the relation row and one of its assignment rows;
//  - read: the same rows through the store's records in one work per policy
//    and per group (the data uncompressed, the guards read).
// The store's path is `CStorePath`: it goes through the records, the layer
// under the store's create, assign and read operations; the operations take
// its place once they exist (`CreatePolicy`, `SetStaticGroupPolicies`,
// `GetPolicy`, `GetStaticGroupPolicies`). Reports the four times in
// milliseconds and "store_vs_plain" and "read_vs_plain", the store's time
// divided by the plain one.
#include <benchmark/benchmark.h>

#include <boost/uuid/uuid.hpp>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionWork.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Bench::SecondsSince;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Pool = std::shared_ptr<Brix::Database::Database::CConnectionPool>;
using Uuid = boost::uuids::uuid;

constexpr const char* kAdmin = "00000000-0000-0000-0c0c-000000000001";
constexpr int kGroups = 20;
constexpr int kLongSize = 1 << 20;

int Policies()
{
    const char* value = std::getenv("BRIX_BENCH_POLICIES");
    return value != nullptr ? std::max(1, std::atoi(value)) : 1000;
}

/// About 4 KiB of settings text, different for every policy.
std::string PolicyText(int i)
{
    std::string text = "{";
    for (int setting = 0; text.size() < 4096; ++setting)
        text += "\"setting" + std::to_string(setting) + "\":" + std::to_string(i * 31 + setting) + ",";
    text.back() = '}';
    return text;
}

/// What both paths write and read: the policies' content, the groups and
/// which policies each group holds, in priority order.
struct Content
{
    Content()
    {
        for (int i = 0; i < Policies(); ++i)
        {
            CPolicyRecord::PolicyData data;
            data.set_product("firewall");
            data.set_data(PolicyText(i));
            names.push_back(Brix::Bench::RowName(i));
            policyData.push_back(data);
            storedBytes.push_back(CompressPolicyData(data).SerializeAsString());
            plainUuids.push_back(Brix::Bench::RowId(i));
        }
        for (int g = 0; g < kGroups; ++g)
        {
            groups.push_back(Brix::Bench::RowId(1000000 + g));
            plainRelations.push_back(Brix::Bench::RowId(2000000 + g));
            members.emplace_back();
        }
        for (int i = 0; i < Policies(); ++i)
            members[static_cast<std::size_t>(i % kGroups)].push_back(i);
    }

    std::vector<std::string> names;
    std::vector<CPolicyRecord::PolicyData> policyData;
    std::vector<std::string> storedBytes;
    std::vector<Uuid> plainUuids;
    std::vector<Uuid> groups;
    std::vector<Uuid> plainRelations;
    std::vector<std::vector<int>> members;
};

/// The store's path: the policy and relation records in works of the pool
/// with the change log, one work per policy and per group.
class CStorePath
{
public:
    explicit CStorePath(const Pool& pool) : m_pool(pool) {}

    void Store(const Content& content)
    {
        m_policies.clear();
        m_relations.clear();
        for (std::size_t i = 0; i < content.names.size(); ++i)
        {
            CTransactionWork work(DatabaseType::MySQL, m_pool, "CPoliciesManagementMapper", &m_changes,
                                  nullptr);
            CPolicyRecord record(content.names[i], "bench", content.policyData[i], -1);
            record.Store(work, kAdmin, -1);
            work.Commit();
            m_policies.push_back(record);
        }
        for (std::size_t g = 0; g < content.groups.size(); ++g)
        {
            CTransactionWork work(DatabaseType::MySQL, m_pool, "CPoliciesManagementMapper", &m_changes,
                                  nullptr);
            CPolicyRelationToStaticGroup relation;
            relation.parentUuid = content.groups[g];
            relation.parentId = static_cast<std::int32_t>(g) + 1;
            for (const int member : content.members[g])
            {
                const CPolicyRecord& policy = m_policies[static_cast<std::size_t>(member)];
                auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
                assignment->policyId = policy.id;
                assignment->policyUuid = policy.uuid;
                assignment->priority = static_cast<std::int32_t>(relation.assignments.size()) + 1;
                assignment->assignmentUuid = GenerateRandomUuid();
                relation.assignments.push_back(assignment);
            }
            relation.Store(work, kAdmin, -1);
            work.Commit();
            m_relations.push_back(relation.uuid);
        }
    }

    /// The number of assignments read back.
    std::size_t Read()
    {
        std::size_t bytes = 0;
        for (const CPolicyRecord& stored : m_policies)
        {
            CTransactionWork work(DatabaseType::MySQL, m_pool, "CPoliciesManagementMapper::GetPolicy",
                                  &m_changes, nullptr);
            CPolicyRecord record;
            if (!record.Load(work, stored.uuid))
                throw std::runtime_error("a stored policy was not read back");
            bytes += record.policyData.data().size();
        }
        std::size_t assignments = 0;
        for (const Uuid& uuid : m_relations)
        {
            CTransactionWork work(DatabaseType::MySQL, m_pool, "CPoliciesManagementMapper::GetPolicies",
                                  &m_changes, nullptr);
            CPolicyRelationToStaticGroup relation;
            if (!relation.Load(work, uuid))
                throw std::runtime_error("a stored relation was not read back");
            assignments += relation.assignments.size();
        }
        benchmark::DoNotOptimize(bytes);
        return assignments;
    }

private:
    Pool m_pool;
    CStaticObjectChangesMapper m_changes;
    std::vector<CPolicyRecord> m_policies;
    std::vector<Uuid> m_relations;
};

/// The same rows with plain statements, one transaction per policy and per
/// group.
class CPlainPath
{
public:
    explicit CPlainPath(const Pool& pool) : m_pool(pool) {}

    void Store(const Content& content)
    {
        for (std::size_t i = 0; i < content.names.size(); ++i)
        {
            CTransaction transaction(m_pool, "Bench");
            COtlNocommitLobStream insert(
                1,
                "INSERT INTO tbl_policies (policy_id, policy_uuid, policy_name, policy_description, "
                "policy_product, policy_data, removed, is_locked, envelope_for) VALUES (:id<int>, "
                ":uuid<raw[16]>, :name<char[1024]>, :description<char[1024]>, :product<char[255]>, "
                ":data<raw_long>, :removed<int>, :locked<int>, :envelope<int>)",
                transaction.GetConnection(), false, kLongSize);
            insert << static_cast<int>(i) + 1 << content.plainUuids[i] << content.names[i]
                   << std::string("bench") << std::string("firewall") << content.storedBytes[i] << 0 << 0
                   << 0;
            insert.close();
            transaction.Commit();
        }
        for (std::size_t g = 0; g < content.groups.size(); ++g)
        {
            CTransaction transaction(m_pool, "Bench");
            const int relationId = static_cast<int>(g) + 100000;
            {
                COtlNocommitLobStream insert(
                    1,
                    "INSERT INTO tbl_policies_relations (relation_id, relation_uuid, relation_type, "
                    "parent_id, "
                    "parent_uuid, removed) VALUES (:id<int>, :uuid<raw[16]>, :type<int>, :parent_id<int>, "
                    ":parent_uuid<raw[16]>, :removed<int>)",
                    transaction.GetConnection(), false, kLongSize);
                insert << relationId << content.plainRelations[g] << 81 << static_cast<int>(g) + 1
                       << content.groups[g] << 0;
                insert.close();
            }
            COtlNocommitLobStream insert(
                1,
                "INSERT INTO tbl_policies_associations (relation_id, relation_uuid, policy_id, policy_uuid, "
                "priority, assignment_uuid) VALUES (:relation_id<int>, :relation_uuid<raw[16]>, "
                ":policy_id<int>, :policy_uuid<raw[16]>, :priority<int>, :assignment_uuid<raw[16]>)",
                transaction.GetConnection(), false, kLongSize);
            int priority = 0;
            for (const int member : content.members[g])
                insert << relationId << content.plainRelations[g] << member + 1
                       << content.plainUuids[static_cast<std::size_t>(member)] << ++priority
                       << GenerateRandomUuid();
            insert.close();
            transaction.Commit();
        }
    }

    /// The number of assignments read back.
    std::size_t Read(const Content& content)
    {
        std::size_t bytes = 0;
        for (const Uuid& uuid : content.plainUuids)
        {
            CTransaction transaction(m_pool, "Bench");
            COtlNocommitLobStream select(
                1,
                "SELECT policy_id, policy_uuid, policy_name, policy_description, policy_product, removed, "
                "is_locked, envelope_for, policy_data FROM tbl_policies WHERE policy_uuid = :uuid<raw[16]>",
                transaction.GetConnection(), true, 32768);
            select << uuid;
            if (select.eof())
                throw std::runtime_error("a plain policy row was not read back");
            ReadInt32(select);
            ReadUuid(select);
            ReadText(select);
            ReadText(select);
            ReadText(select);
            ReadInt32(select);
            ReadInt32(select);
            ReadInt32(select);
            bytes += ReadText(select).size();
        }
        std::size_t assignments = 0;
        for (const Uuid& relation : content.plainRelations)
        {
            CTransaction transaction(m_pool, "Bench");
            int relationId = 0;
            {
                COtlNocommitLobStream select(
                    1,
                    "SELECT relation_id, relation_uuid, relation_type, parent_id, parent_uuid, removed FROM "
                    "tbl_policies_relations WHERE relation_uuid = :uuid<raw[16]> AND relation_type = "
                    ":type<int>",
                    transaction.GetConnection(), true, 32768);
                select << relation << 81;
                if (select.eof())
                    throw std::runtime_error("a plain relation row was not read back");
                relationId = ReadInt32(select);
                ReadUuid(select);
                ReadInt32(select);
                ReadInt32(select);
                ReadUuid(select);
                ReadInt32(select);
            }
            COtlNocommitLobStream select(
                1,
                "SELECT relation_id, relation_uuid, policy_id, policy_uuid, priority, "
                "assignment_uuid FROM tbl_policies_associations WHERE relation_id = "
                ":id<int> ORDER BY priority",
                transaction.GetConnection(), true, 32768);
            select << relationId;
            while (!select.eof())
            {
                ReadInt32(select);
                ReadUuid(select);
                ReadInt32(select);
                ReadUuid(select);
                ReadInt32(select);
                ReadUuid(select);
                ++assignments;
            }
        }
        benchmark::DoNotOptimize(bytes);
        return assignments;
    }

private:
    Pool m_pool;
};

/// The installed database, emptied of policies and changes before each path.
struct Setting
{
    Setting() : database("brixbenchpolicies"), pool(Brix::Bench::MakeBenchPool(database.ConnectionString()))
    {
        otl_connect connection;
        connection.rlogon(database.ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
    }

    void Empty()
    {
        CTransaction transaction(pool, "Bench");
        for (const char* table : {"tbl_policies", "tbl_policies_relations", "tbl_policies_associations",
                                  "tbl_static_object_changes", "tbl_static_object_ids"})
            transaction.GetConnection().direct_exec((std::string("DELETE FROM ") + table).c_str());
        transaction.Commit();
    }

    Brix::Testing::CScratchDatabase database;
    Pool pool;
};

void BM_PoliciesWithAssignmentsThroughStoreVsPlainStatements(benchmark::State& state)
{
    // The pool takes its loggers when it is made.
    Brix::Bench::StartTraceLog("brix-policies-bench.log");
    Setting setting;
    const Content content;
    CStorePath store(setting.pool);
    CPlainPath plain(setting.pool);
    const auto policies = static_cast<std::size_t>(Policies());
    double plainStoreSeconds = 0;
    double storeSeconds = 0;
    double plainReadSeconds = 0;
    double readSeconds = 0;
    for (auto _ : state)
    {
        setting.Empty();
        auto start = std::chrono::steady_clock::now();
        plain.Store(content);
        const double plainStore = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const std::size_t plainRead = plain.Read(content);
        const double plainReadTime = SecondsSince(start);

        setting.Empty();
        start = std::chrono::steady_clock::now();
        store.Store(content);
        const double storeTime = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const std::size_t read = store.Read();
        const double readTime = SecondsSince(start);
        if (plainRead != policies || read != policies)
        {
            state.SkipWithError("not every assignment was read back");
            return;
        }
        plainStoreSeconds += plainStore;
        storeSeconds += storeTime;
        plainReadSeconds += plainReadTime;
        readSeconds += readTime;
        state.SetIterationTime(plainStore + storeTime + plainReadTime + readTime);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["policies"] = Policies();
    state.counters["plain_store_ms"] = 1000 * plainStoreSeconds / runs;
    state.counters["store_ms"] = 1000 * storeSeconds / runs;
    state.counters["plain_read_ms"] = 1000 * plainReadSeconds / runs;
    state.counters["read_ms"] = 1000 * readSeconds / runs;
    state.counters["store_vs_plain"] = storeSeconds / plainStoreSeconds;
    state.counters["read_vs_plain"] = readSeconds / plainReadSeconds;
}
BENCHMARK(BM_PoliciesWithAssignmentsThroughStoreVsPlainStatements)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
