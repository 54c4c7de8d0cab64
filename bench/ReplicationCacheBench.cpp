// The replication cache as agents meet it: building the cache of a few
// thousand static objects (groups, computers, policies and their
// assignments, client tasks and theirs, certificates), and one computer's
// synchronisation from it: its object list and the changed lists of a
// request whose digests all differ. BRIX_BENCH_COMPUTERS sets the size
// (default 2,000 computers, about 5,000 objects).
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>

#include <cstdlib>
#include <vector>

#include "Services/Replication/rpc_get_static_objects.pb.h"
#include "database/replication/AllocationAccount.h"
#include "database/replication/ReplicationStaticObjectsCache.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "network/replication/staticobjects/StaticObjectHandlers.h"

namespace
{

using Brix::Common::Library::AllocationManager::CAllocationAccount;
using Brix::Database::Common::CReplicationStaticObjectsCache;
using Brix::Database::Common::CStaticObjectChangeEntry;
using namespace Brix::Testing::Replication;

int Computers()
{
    const char* text = std::getenv("BRIX_BENCH_COMPUTERS");
    return text ? std::atoi(text) : 2000;
}

// Object numbers: groups from 1, computers, policies, tasks and their
// assignments in ranges of their own; every fifth group is under the root.
std::vector<CStaticObjectChangeEntry> Entries(int computers)
{
    const int groups = 100, policies = 500, tasks = 500;
    const int computer0 = 1000, policy0 = computer0 + computers, task0 = policy0 + policies,
              relation0 = task0 + tasks, trigger0 = relation0 + 2 * policies, ca0 = trigger0 + tasks;
    std::vector<CStaticObjectChangeEntry> entries;
    std::int64_t transaction = 1;
    const auto add = [&](int number, std::int32_t type, std::shared_ptr<const google::protobuf::Message> data)
    { entries.push_back(Entry(number, type, transaction++, std::move(data))); };
    for (int g = 1; g <= groups; ++g)
        add(g, 10, StaticGroup(g % 5 == 1 ? 0 : 1 + (g - 1) / 5 * 5));
    for (int c = 0; c < computers; ++c)
        add(computer0 + c, 11, Computer(1 + c % groups));
    for (int p = 0; p < policies; ++p)
        add(policy0 + p, 80, Policy(std::string(512, 'p')));
    for (int r = 0; r < 2 * policies; ++r)
        add(relation0 + r, 81, PolicyRelation(1 + r % groups, {policy0 + r % policies}));
    for (int t = 0; t < tasks; ++t)
    {
        add(task0 + t, 50, nullptr);
        add(trigger0 + t, 51, Trigger(1 + t % groups, task0 + t));
    }
    for (int a = 0; a < 20; ++a)
        add(ca0 + a, 30, CaCertificate("key", std::string(1024, 'c')));
    return entries;
}

boost::shared_ptr<CReplicationStaticObjectsCache> Build(const std::vector<CStaticObjectChangeEntry>& entries)
{
    auto cache = CReplicationStaticObjectsCache::Create(&CAllocationAccount::Replication(), ConfigEngine());
    for (const auto& entry : entries)
        cache->AddOrUpdateObject(entry, *entry.data);
    return cache;
}

// A whole cache built from its changes, as at the start of the server.
void BM_ReplicationCacheBuild(benchmark::State& state)
{
    const auto entries = Entries(Computers());
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        auto cache = Build(entries);
        bytes = CAllocationAccount::Replication().GetAllocatedBytes();
        benchmark::DoNotOptimize(cache);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
    state.counters["objects"] = static_cast<double>(entries.size());
    state.counters["accounted_MB"] = static_cast<double>(bytes) / 1048576.0;
}
BENCHMARK(BM_ReplicationCacheBuild)->Unit(benchmark::kMillisecond);

// One agent's synchronisation: its object list and, for a request whose
// three group digests all differ, the lists of every hash it must fetch.
void BM_ReplicationPeerSynchronisation(benchmark::State& state)
{
    const int computers = Computers();
    const auto cache = Build(Entries(computers));
    Brix::Common::Services::Replication::GetStaticObjectsRequest request;
    for (const auto& types : {std::vector<int>{10, 70}, {50, 51, 52, 53}, {80, 81, 82, 83}})
    {
        auto& group = *request.add_static_object_group();
        for (const int type : types)
            group.add_object_types(type);
        group.mutable_group_hash()->set_hash_sha256("00");
    }
    spdlog::logger quiet("bench");
    quiet.set_level(spdlog::level::off);
    int computer = 0;
    std::size_t hashes = 0;
    for (auto _ : state)
    {
        const auto objects = cache->GetPeerObjects(Id(1000 + computer++ % computers));
        Brix::Common::Services::Replication::GetStaticObjectsResponse response;
        Brix::Replication::ListStaticObjects(*objects, request, response, quiet, "peer");
        hashes = 0;
        for (const auto& list : response.static_objects())
            hashes += static_cast<std::size_t>(list.static_object_hash_size());
        benchmark::DoNotOptimize(response);
    }
    state.counters["hashes_per_peer"] = static_cast<double>(hashes);
}
BENCHMARK(BM_ReplicationPeerSynchronisation);

}  // namespace
