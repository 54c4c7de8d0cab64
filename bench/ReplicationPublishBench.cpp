// Published logs through the Replication module's publish path against the
// same logs written straight through CLogMapper::WriteEvents, in one run on
// the test database (BRIX_TEST_ODBC). BRIX_BENCH_AGENTS simulated agents
// (default 200), each on a thread of its own, send BRIX_BENCH_REQUESTS
// requests (default 20) of 25 logs: once as CRpcPublishLogRequest on the bus,
// answered by the module after its batch write, once as one WriteEvents call
// each. Counters: logs per second of both and "vs_direct", the module's rate
// divided by the direct one.
#include <benchmark/benchmark.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/BenchPool.h"
#include "bench/BenchTraceLog.h"
#include "database/installer/DatabaseInstaller.h"
#include "database/logqueue/LogMapper.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/ConnectionPool.h"
#include "database/testing/ScratchDatabase.h"
#include "kernel/module/UtcTime.h"
#include "messages/catalogue/Replication.h"
#include "network/replication/ReplicationModule.h"
#include "network/replication/testing/ReplicationKernel.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Clock = std::chrono::steady_clock;
namespace Msg = Brix::Common::Message;

// Both paths use this batch size and the total below multiplies by it, so they write equal numbers
// of logs: 200 agents times 20 requests times 25 gives 100,000 for each path with the defaults.
constexpr int kLogsPerRequest = 25;
constexpr std::int32_t kHistoryType = 96;

// The fallback applies only when the variable is unset. Text that atoi cannot read counts as 0 and
// is raised to 1, as are "0" and "-5", so callers get at least one agent and one request.
int EnvironmentNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::max(1, std::atoi(value)) : fallback;
}

// The installed database, the pool and the module, made once per program.
struct Setting
{
    // The order matters: the trace log starts before the pool is made, and the schema is installed
    // before the pool and the kernel get to use the database.
    Setting() : database("brixbenchrepl")
    {
        Brix::Bench::StartTraceLog("brix-replication-bench-trace.log");
        // The installation has a connection of its own, which is closed again before the pool is
        // made.
        otl_connect admin;
        admin.rlogon(database.ConnectionString().c_str());
        Brix::Database::Installer::InstallDatabase(admin, DatabaseType::MySQL);
        admin.logoff();

        pool = Brix::Bench::MakeBenchPool(database.ConnectionString());

        kernel = std::make_unique<Brix::Testing::CReplicationKernel>(pool);
        for (int i = 0; i < EnvironmentNumber("BRIX_BENCH_AGENTS", 200); ++i)
            agents.push_back(boost::uuids::to_string(boost::uuids::random_generator()()));
        // The key must equal the token text the benchmark puts into its requests, "token-"
        // followed by the agent's uuid.
        for (const auto& agent : agents)
            kernel->tokens["token-" + agent] = agent;
        kernel->Start(std::chrono::milliseconds(500), 8);
    }
    // The kernel was given the pool, so it goes first and the pool is shut down after it. The
    // scratch database is the first member and is therefore destroyed last.
    ~Setting()
    {
        kernel.reset();
        pool->Shutdown();
    }

    Brix::Testing::CScratchDatabase database;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    std::unique_ptr<Brix::Testing::CReplicationKernel> kernel;
    std::vector<std::string> agents;
};

Setting& Shared()
{
    // Built on the first call, which the benchmark makes ahead of its timed loop, so installation
    // and start-up are in neither rate. It is destroyed when the program exits.
    static Setting setting;
    return setting;
}

// Runs `work(agent index)` on one thread per agent; the seconds it took.
template <class Work>
double OnEveryAgent(const Setting& s, Work work)
{
    // The clock starts before the threads exist, so their creation and joining count towards both
    // paths alike.
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads still run.
    // The other captures are references, which stay valid because the threads are joined before
    // the return.
    for (std::size_t i = 0; i < s.agents.size(); ++i)
        threads.emplace_back([&, i] { work(i); });
    // The clock is read after the last join, so the result is the time until the slowest agent has
    // finished, not an average per agent.
    for (auto& thread : threads)
        thread.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PublishThroughModuleAgainstWriteEvents(benchmark::State& state)
{
    auto& s = Shared();
    const int requests = EnvironmentNumber("BRIX_BENCH_REQUESTS", 20);
    double moduleRate = 0;
    double directRate = 0;
    for (auto _ : state)
    {
        // All agent threads of the module pass add to this counter, hence the atomic.
        std::atomic<int> failed{0};
        const double moduleSeconds = OnEveryAgent(
            s,
            [&](std::size_t i)
            {
                // An agent waits for each answer before it sends the next request, so at most one
                // request per agent is under way, 200 at once with the default.
                for (int r = 0; r < requests; ++r)
                {
                    // Building the request and its logs lies inside the timed span, just as
                    // building the events does in the direct pass.
                    auto request = std::make_shared<Msg::Replication::CRpcPublishLogRequest>();
                    request->SetReceivedTime(Brix::Common::Module::ToUtcTime(std::time(nullptr)));
                    request->GetRequest().mutable_session_token()->set_token_value("token-" + s.agents[i]);
                    for (int l = 0; l < kLogsPerRequest; ++l)
                        *request->GetRequest().add_logs() =
                            Brix::Testing::TestReplicationLog(kHistoryType, 4, s.agents[i]);
                    const auto answer =
                        s.kernel->asker->SendRequestAs<Msg::Replication::CRpcPublishLogResponse>(request, 60);
                    if (std::as_const(*answer).GetResponse().status().status() != 0)
                        ++failed;
                }
            });
        // SkipWithError only marks the run as failed; it does not leave the loop body, so the
        // direct pass still follows.
        if (failed.load() != 0)
            state.SkipWithError("a publish request was not answered OK");
        const double directSeconds = OnEveryAgent(
            s,
            [&](std::size_t i)
            {
                for (int r = 0; r < requests; ++r)
                {
                    std::vector<Brix::Common::Database::LogEvent> events;
                    for (int l = 0; l < kLogsPerRequest; ++l)
                    {
                        // The same generator with the same arguments as in the module pass, so
                        // both paths carry logs of the same kind.
                        const auto log = Brix::Testing::TestReplicationLog(kHistoryType, 4, s.agents[i]);
                        events.emplace_back(
                            std::make_shared<Brix::Common::Logs::CMetadata>(log.log_metadata()),
                            std::make_shared<Brix::Common::Logs::CSymbolContainer>(log.log_data()));
                    }
                    s.kernel->logMapper->WriteEvents(boost::posix_time::second_clock::universal_time(),
                                                     events);
                }
            });
        // The cast comes first so that the whole product is computed in floating point. If 100,000
        // logs take 4 s through the module and 2 s directly, the rates are 25,000 and 50,000 and
        // "vs_direct" is 0.5.
        const double logs = static_cast<double>(s.agents.size()) * requests * kLogsPerRequest;
        moduleRate = logs / moduleSeconds;
        directRate = logs / directSeconds;
    }
    state.counters["agents"] = static_cast<double>(s.agents.size());
    state.counters["module_logs_per_s"] = moduleRate;
    state.counters["direct_logs_per_s"] = directRate;
    // The direct rate is still 0 if the loop body never ran; the test avoids dividing by it.
    state.counters["vs_direct"] = directRate > 0 ? moduleRate / directRate : 0;
}
// One iteration is the whole comparison. Real time is needed because the work happens on the
// agents' threads, while the benchmark's own thread mostly waits in join.
BENCHMARK(BM_PublishThroughModuleAgainstWriteEvents)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
