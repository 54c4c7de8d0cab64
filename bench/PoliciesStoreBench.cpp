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
//  - store: the same policies and assignments through the policies mapper:
//    CreatePolicy for each policy (its record, compressing the data, and the
//    change log, one transaction each), then SetStaticGroupPolicies for each
//    group (target resolution, the relation record, audit details, the
//    target-hash recomputation at commit). Between the two, untimed, the new
//    policies are placed in the root group and the access list rebuilt, which
//    the security store does as the policies are created on a server;
//  - plain read: per policy one SELECT of its row, per group one SELECT of
//    the relation row and one of its assignment rows;
//  - read: GetPolicy for each policy and GetStaticGroupPolicies for each
//    group (the data uncompressed, the access checked, the guards read).
// Reports the four times in milliseconds and "store_vs_plain" and
// "read_vs_plain", the mapper's time divided by the plain one.
#include <benchmark/benchmark.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/Statements.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/Transaction.h"
#include "kernel/module/EmptyAuditLog.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Pool = std::shared_ptr<Brix::Database::Database::CConnectionPool>;
using Uuid = boost::uuids::uuid;

constexpr const char* kRoot = "00000000-0000-0000-7001-000000000001";
constexpr const char* kAdmin = "00000000-0000-0000-0c0c-000000000001";
constexpr const char* kGroupAccessType = "00000000-0000-0000-7004-000000000000";
constexpr const char* kPoliciesAccessType = "00000000-0000-0000-7004-000000000022";
constexpr int kGroups = 20;
constexpr int kLongSize = 1 << 20;

Uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

/// The uuid text of static group g (0 to kGroups - 1).
std::string GroupUuid(int g)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0c0d-%012d", g + 1);
    return text;
}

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
            groups.push_back(U(GroupUuid(g)));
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

/// The store's path: the policies mapper over a hierarchy loaded from the
/// database, as a started server has it.
class CStorePath
{
public:
    using Mapper = CPoliciesManagementMapper;

    explicit CStorePath(const Pool& pool) : m_pool(pool) {}

    void Store(const Content& content)
    {
        Restart();
        m_policies.clear();
        for (std::size_t i = 0; i < content.names.size(); ++i)
        {
            Mapper::StaticObjectData objectData;
            objectData.set_name(content.names[i]);
            objectData.set_description("bench");
            Mapper::StaticObjectIdentification identification;
            m_mapper->CreatePolicy(m_audit, kAdmin, objectData, content.policyData[i], false, false,
                                   identification);
            m_policies.push_back(identification.uuid());
        }
        const auto started = std::chrono::steady_clock::now();
        PlaceInRoot();
        Restart();
        m_untimed = Brix::Bench::SecondsSince(started);
        for (std::size_t g = 0; g < content.groups.size(); ++g)
        {
            Mapper::Uuid target;
            target.set_uuid(boost::uuids::to_string(content.groups[g]));
            Mapper::UuidMessages policies;
            for (const int member : content.members[g])
                *policies.Add() = m_policies[static_cast<std::size_t>(member)];
            std::int64_t guard = 0;
            m_mapper->SetStaticGroupPolicies(m_audit, kAdmin, target, 0, policies, guard);
        }
    }

    /// The seconds of the last store that went to placing the policies and
    /// rebuilding the access list.
    double Untimed() const { return m_untimed; }

    /// The number of assignments read back.
    std::size_t Read(const Content& content)
    {
        std::size_t bytes = 0;
        for (const Mapper::Uuid& policy : m_policies)
        {
            Mapper::StaticObjectIdentification identification;
            Mapper::StaticObjectData objectData;
            Mapper::PolicyData policyData;
            m_mapper->GetPolicy(kAdmin, policy, identification, objectData, policyData);
            bytes += policyData.data().size();
        }
        std::size_t assignments = 0;
        for (const Uuid& group : content.groups)
        {
            Mapper::Uuid target;
            target.set_uuid(boost::uuids::to_string(group));
            std::int64_t guard = 0;
            Mapper::UuidMessages policies;
            m_mapper->GetStaticGroupPolicies(kAdmin, target, guard, policies);
            assignments += static_cast<std::size_t>(policies.size());
        }
        benchmark::DoNotOptimize(bytes);
        return assignments;
    }

private:
    /// A new hierarchy and mapper with the access list built.
    void Restart()
    {
        m_mapper.reset();
        m_hierarchy =
            std::make_shared<CHierarchyMap>(std::make_shared<CHierarchyMap>(nullptr, nullptr), nullptr);
        Brix::Testing::InstallLoaders(*m_hierarchy, m_pool, DatabaseType::MySQL);
        m_mapper =
            std::make_shared<Mapper>(DatabaseType::MySQL, m_pool, m_hierarchy, m_hierarchy.get(), &m_changes);
        Brix::Testing::InitializeAcl(*m_hierarchy, m_pool, DatabaseType::MySQL);
        Brix::Testing::AddAclUsers(*m_hierarchy, m_pool, DatabaseType::MySQL, {kAdmin});
    }

    void PlaceInRoot()
    {
        CTransaction transaction(m_pool, "Bench");
        for (const Mapper::Uuid& policy : m_policies)
            transaction.GetConnection().direct_exec(
                ("INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
                 "group_id, group_uuid) SELECT policy_id, policy_uuid, 80, -1, 1, " +
                 Brix::Testing::UuidLiteral(kRoot) +
                 " FROM tbl_policies WHERE policy_uuid = " + Brix::Testing::UuidLiteral(policy.uuid()))
                    .c_str());
        transaction.Commit();
    }

    Pool m_pool;
    CStaticObjectChangesMapper m_changes;
    std::shared_ptr<CHierarchyMap> m_hierarchy;
    std::shared_ptr<Mapper> m_mapper;
    Brix::Common::Module::CEmptyAuditLog m_audit;
    std::vector<Mapper::Uuid> m_policies;
    double m_untimed = 0;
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

/// The installed database with the root group, the groups that the
/// policies are assigned to and a console user who may write both groups and
/// policies; emptied of policies and their changes before each path.
struct Setting
{
    Setting() : database("brixbenchpolicies"), pool(Brix::Bench::MakeBenchPool(database.ConnectionString()))
    {
        otl_connect connection;
        connection.rlogon(database.ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        std::vector<std::string> statements;
        for (const char* table : {"tbl_static_groups", "tbl_computers", "tbl_objects_placement",
                                  "tbl_static_object_changes", "tbl_static_object_ids"})
            statements.push_back(std::string("DELETE FROM ") + table);
        Brix::Testing::CAccessSeed seed;
        seed.staticGroups = {{1, U(kRoot), {}, 0, "All"}};
        Brix::Testing::AddStaticObjectRows(statements, kRoot, 1, 10, 5);
        for (int g = 0; g < kGroups; ++g)
        {
            seed.staticGroups.push_back({g + 2, U(GroupUuid(g)), U(kRoot), 1, "group " + std::to_string(g)});
            Brix::Testing::AddStaticObjectRows(statements, GroupUuid(g), g + 2, 10, 5);
        }
        for (const auto& statement : statements)
            connection.direct_exec(statement.c_str());
        connection.commit();
        const Uuid securityGroup = U("00000000-0000-0000-0c0c-000000000010");
        const Uuid permissionSet = U("00000000-0000-0000-0c0c-000000000020");
        seed.AddConsoleUser({1, U(kAdmin), "benchadmin", {}}, 10, securityGroup, 20, permissionSet);
        seed.AddPermissionSetAccess(20, U(kRoot), {U(kGroupAccessType), U(kPoliciesAccessType)}, true, true,
                                    true);
        seed.Write(connection);
        connection.logoff();
    }

    /// Removes the policies, their relations, placements and changes; the
    /// groups' own rows stay.
    void Empty()
    {
        CTransaction transaction(pool, "Bench");
        for (const std::string& statement : std::vector<std::string>{
                 "DELETE FROM tbl_policies", "DELETE FROM tbl_policies_relations",
                 "DELETE FROM tbl_policies_associations",
                 "DELETE FROM tbl_objects_placement WHERE object_type = 80",
                 "DELETE FROM tbl_static_object_changes WHERE object_type >= 80 AND object_type <= 85",
                 "DELETE FROM tbl_static_object_ids WHERE object_id > " + std::to_string(kGroups + 1)})
            transaction.GetConnection().direct_exec(statement.c_str());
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
    Brix::Bench::TwoStepComparison times;
    for (auto _ : state)
    {
        setting.Empty();
        const double plainStore = Brix::Bench::TimeStep([&] { plain.Store(content); });
        std::size_t plainRead = 0;
        const double plainReadTime = Brix::Bench::TimeStep([&] { plainRead = plain.Read(content); });

        setting.Empty();
        const double storeTime = Brix::Bench::TimeStep([&] { store.Store(content); }) - store.Untimed();
        std::size_t read = 0;
        const double readTime = Brix::Bench::TimeStep([&] { read = store.Read(content); });
        if (plainRead != policies || read != policies)
        {
            state.SkipWithError("not every assignment was read back");
            return;
        }
        state.SetIterationTime(times.Add(plainStore, storeTime, plainReadTime, readTime));
    }
    state.counters["policies"] = Policies();
    times.Report(state, "store", "read");
}
BENCHMARK(BM_PoliciesWithAssignmentsThroughStoreVsPlainStatements)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
