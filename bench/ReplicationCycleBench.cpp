// The agents' replication cycle under load: BRIX_BENCH_AGENTS simulated agents
// (default 200), each on a mutual-TLS connection of its own, log in, then for
// BRIX_BENCH_SECONDS (default 60) publish 10 logs every second and
// synchronise their static objects every BRIX_BENCH_SYNC_EVERY seconds
// (default 10, first at the start) against the agent endpoint and the
// Replication module on the test database (BRIX_TEST_ODBC), whose cache
// holds a few thousand objects; then the same agents run the same call mix
// against a bare asynchronous gRPC server with the same credentials that
// answers every call itself (each computer's listing and its objects' data
// as the real server gave them). Counters: agents held (every call
// answered and the connection still up at the end), calls per second of both
// and their ratio ("vs_bare"), p50 and p99 of the publish answer of both in
// milliseconds, and the publishes answered OK; a publish answered otherwise
// fails the run.
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Services/Authentication/rpc_authentication.grpc.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "Services/Replication/rpc_get_static_objects.grpc.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.grpc.pb.h"
#include "Services/Replication/rpc_publish_log.grpc.pb.h"
#include "bench/BenchTraceLog.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "database/testing/replication/SeededStores.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/agentserver/testing/LoopbackTls.h"
#include "network/replication/testing/ReplicationKernel.h"
#include "network/replication/testing/SimulatedAgent.h"

namespace
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Rep = Brix::Common::Services::Replication;
using namespace Brix::Testing::Replication;
using Brix::Testing::CSimulatedAgent;
using Clock = std::chrono::steady_clock;

constexpr int kLogsPerPublish = 10;
constexpr std::int32_t kHistoryType = 96;
constexpr int kGroups = 100;
constexpr int kPolicies = 1000;
constexpr int kCertificates = 20;
constexpr int kTemplates = 50;

int EnvironmentNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::max(1, std::atoi(value)) : fallback;
}

// Object numbers: groups from 1 (every tenth under the root, the others
// under the tenth before them), policies, one relation per policy to a
// group, certificates, templates, then one computer per agent.
struct Numbers
{
    static constexpr int policy0 = 1000;
    static constexpr int relation0 = policy0 + kPolicies;
    static constexpr int certificate0 = relation0 + kPolicies;
    static constexpr int template0 = certificate0 + kCertificates;
    static constexpr int computer0 = template0 + kTemplates;
};

// Seeds the stores' rows and their changes on one connection; the number of
// objects the cache will hold.
int SeedObjects(const std::string& connectionString, int agents)
{
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    int objects = 0;
    const auto seed = [&](int number, std::int32_t type, int parent, int other, const std::string& payload)
    {
        Seed(connection, number, type, parent, other, payload);
        ++objects;
    };
    for (int g = 1; g <= kGroups; ++g)
        seed(g, 10, g % 10 == 1 ? 0 : (g - 1) / 10 * 10 + 1, 0, "");
    for (int p = 0; p < kPolicies; ++p)
    {
        seed(Numbers::policy0 + p, 80, 0, 0, std::string(48, 'p'));
        seed(Numbers::relation0 + p, 81, 1 + p % kGroups, Numbers::policy0 + p, "");
    }
    for (int c = 0; c < kCertificates; ++c)
        seed(Numbers::certificate0 + c, 30, 0, 0, "key");
    for (int t = 0; t < kTemplates; ++t)
        seed(Numbers::template0 + t, 71, 0, 0, "");
    for (int a = 0; a < agents; ++a)
        seed(Numbers::computer0 + a, 11, 1 + a % kGroups, 0, "");
    connection.commit();
    connection.logoff();
    return objects;
}

// What one run of the agents against one server gave.
struct Run
{
    double seconds = 0;
    std::uint64_t calls = 0;
    std::vector<double> publishMilliseconds;
    int publishedOk = 0;
    int held = 0;
    /// What each agent holds at the end, by agent.
    std::vector<std::map<boost::uuids::uuid, CSimulatedAgent::HeldObject>> objects;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Every agent on a thread and a channel of its own: logs in, then, once all
// have, publishes every second and synchronises every `syncEvery` seconds,
// the agents spread evenly over each second.
Run RunAgents(int port, int agents, int seconds, int syncEvery)
{
    Run run;
    run.objects.resize(static_cast<std::size_t>(agents));
    std::mutex mutex;
    std::atomic<std::uint64_t> calls{0};
    std::barrier loggedIn(agents + 1);
    Clock::time_point start;
    std::vector<std::thread> threads;
    for (int a = 0; a < agents; ++a)
        threads.emplace_back(
            [&, a]
            {
                auto channel = Brix::Testing::LoopbackChannel(port, true, a);
                CSimulatedAgent agent(channel, IdText(Numbers::computer0 + a));
                const bool in = agent.Login();
                loggedIn.arrive_and_wait();
                loggedIn.arrive_and_wait();
                std::vector<double> latencies;
                int ok = 0;
                std::uint64_t made = 0;
                std::vector<Brix::Common::DataDefinition::Replication::ReplicationLog> logs(
                    kLogsPerPublish, Brix::Testing::TestReplicationLog(kHistoryType, 4, agent.Computer()));
                const auto offset = std::chrono::microseconds(1'000'000LL * a / agents);
                for (int tick = 0; in && tick < seconds; ++tick)
                {
                    std::this_thread::sleep_until(start + offset + std::chrono::seconds(tick));
                    const auto sent = Clock::now();
                    const auto answer = agent.PublishLog(logs);
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                    ok += answer.status().status() == Rep::ResponseStatus::OK ? 1 : 0;
                    ++made;
                    if (tick % syncEvery == 0)
                    {
                        const auto synchronisation = agent.Synchronise();
                        made += 1 + synchronisation.fetched + synchronisation.refused;
                    }
                }
                calls += made;
                const bool connected = channel->GetState(false) == GRPC_CHANNEL_READY;
                std::lock_guard lock(mutex);
                run.publishMilliseconds.insert(run.publishMilliseconds.end(), latencies.begin(),
                                               latencies.end());
                run.publishedOk += ok;
                run.held += in && connected && agent.TransportFailures() == 0 ? 1 : 0;
                run.objects[static_cast<std::size_t>(a)] = agent.Held();
            });
    loggedIn.arrive_and_wait();
    start = Clock::now() + std::chrono::milliseconds(100);
    loggedIn.arrive_and_wait();
    for (auto& thread : threads)
        thread.join();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.calls = calls.load();
    return run;
}

// What the bare server answers: each computer's first listing and every
// object's data, as the real server gave them to the agents.
struct BareAnswers
{
    std::map<std::string, Rep::GetStaticObjectsResponse> listings;
    std::map<std::string, Rep::GetStaticObjectsDataResponse> data;
};

BareAnswers AnswersOf(const Run& run)
{
    BareAnswers answers;
    for (std::size_t a = 0; a < run.objects.size(); ++a)
    {
        auto& listing = answers.listings[IdText(Numbers::computer0 + static_cast<int>(a))];
        listing.mutable_status()->set_status(Rep::ResponseStatus::OK);
        for (const auto& types : CSimulatedAgent::Groups())
        {
            // As the real server: a group whose digest matched is not listed.
            Rep::GetStaticObjectsResponse::StaticObjectGroupList list;
            for (const auto type : types)
                list.add_object_types(type);
            for (const auto& [uuid, object] : run.objects[a])
            {
                if (types.count(object.type) == 0)
                    continue;
                list.add_static_object_hash()->set_hash_sha256(object.hash);
                auto& data = answers.data[object.hash];
                data.mutable_status()->set_status(Rep::ResponseStatus::OK);
                auto& found = *data.mutable_static_object_data();
                found.mutable_object_id()->mutable_uuid()->set_uuid(boost::uuids::to_string(uuid));
                found.mutable_object_id()->set_versionguard(0);
                found.mutable_object_replication_data()->set_object_version(0);
                found.mutable_object_replication_data()->set_object_type(object.type);
                found.mutable_object_replication_data()->set_hash(object.hash);
                found.set_object_data(object.data);
            }
            if (list.static_object_hash_size() > 0)
                *listing.add_static_objects() = list;
        }
    }
    return answers;
}

// The bare server: answers every call of the agents' mix itself. A token
// names its computer; a computer's first listing gets what the real server
// listed it, later ones nothing; an object's data is answered by its hash.
class CBareServer
{
public:
    explicit CBareServer(BareAnswers answers) : m_objects(std::move(answers))
    {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", Brix::Testing::LoopbackServerCredentials(), &m_port);
        builder.RegisterService(&m_enrolment);
        builder.RegisterService(&m_authentication);
        builder.RegisterService(&m_publish);
        builder.RegisterService(&m_objects);
        builder.RegisterService(&m_data);
        m_data.objects = &m_objects;
        m_server = builder.BuildAndStart();
    }
    ~CBareServer() { m_server->Shutdown(std::chrono::system_clock::now()); }
    int Port() const { return m_port; }

private:
    static grpc::ServerUnaryReactor* Done(grpc::CallbackServerContext* context)
    {
        auto* reactor = context->DefaultReactor();
        reactor->Finish(grpc::Status::OK);
        return reactor;
    }
    struct Enrolment final : Auth::EnrollmentService::CallbackService
    {
        grpc::ServerUnaryReactor* EnrollEntity(grpc::CallbackServerContext* context,
                                               const Auth::RPCEnrollmentRequest*,
                                               Auth::RPCEnrollmentResponse* response) override
        {
            response->set_result_type(Auth::SUCCESS);
            return Done(context);
        }
    };
    struct Authentication final : Auth::AuthenticationService::CallbackService
    {
        grpc::ServerUnaryReactor* GetSessionToken(grpc::CallbackServerContext* context,
                                                  const Auth::RPCGetSessionTokenRequest* request,
                                                  Auth::RPCGetSessionTokenResponse* response) override
        {
            response->set_result_type(Auth::SUCCESS);
            response->mutable_success_response()->mutable_session_token()->set_token_value(
                request->authentication_result().success_result().state());
            return Done(context);
        }
    };
    struct Publish final : Rep::PublishLog::CallbackService
    {
        grpc::ServerUnaryReactor* PublishLog(grpc::CallbackServerContext* context,
                                             const Rep::PublishLogRequest*,
                                             Rep::PublishLogResponse* response) override
        {
            response->mutable_status()->set_status(Rep::ResponseStatus::OK);
            return Done(context);
        }
    };
    struct Objects final : Rep::GetStaticObjects::CallbackService
    {
        explicit Objects(BareAnswers answers) : answers(std::move(answers)) {}
        grpc::ServerUnaryReactor* GetStaticObjects(grpc::CallbackServerContext* context,
                                                   const Rep::GetStaticObjectsRequest* request,
                                                   Rep::GetStaticObjectsResponse* response) override
        {
            const std::string& computer = request->session_token().token_value();
            bool first = false;
            {
                std::lock_guard lock(mutex);
                first = listed.insert(computer).second;
            }
            const auto found = answers.listings.find(computer);
            if (first && found != answers.listings.end())
                *response = found->second;
            else
                response->mutable_status()->set_status(Rep::ResponseStatus::OK);
            return Done(context);
        }
        const BareAnswers answers;
        std::mutex mutex;
        std::set<std::string> listed;
    };
    struct Data final : Rep::GetStaticObjectsData::CallbackService
    {
        grpc::ServerUnaryReactor* GetStaticObjectsData(grpc::CallbackServerContext* context,
                                                       const Rep::GetStaticObjectsDataRequest* request,
                                                       Rep::GetStaticObjectsDataResponse* response) override
        {
            const auto found = objects->answers.data.find(request->static_object().hash_sha256());
            if (found != objects->answers.data.end())
                *response = found->second;
            else
                response->mutable_status()->set_status(Rep::ResponseStatus::OK);
            return Done(context);
        }
        const Objects* objects = nullptr;
    };

    Enrolment m_enrolment;
    Authentication m_authentication;
    Publish m_publish;
    Objects m_objects;
    Data m_data;
    int m_port = 0;
    std::unique_ptr<grpc::Server> m_server;
};

void BM_ReplicationCycleAgainstBareServer(benchmark::State& state)
{
    const int agents = EnvironmentNumber("BRIX_BENCH_AGENTS", 200);
    const int seconds = EnvironmentNumber("BRIX_BENCH_SECONDS", 60);
    const int syncEvery = EnvironmentNumber("BRIX_BENCH_SYNC_EVERY", 10);

    Brix::Bench::StartTraceLog("brix-replication-cycle-bench.log");

    Brix::Testing::CScratchDatabase database("brixbenchcycle");
    InstallSeededDatabase(database.ConnectionString());
    const int objects = SeedObjects(database.ConnectionString(), agents);
    auto pool = Brix::Testing::MakePool(database.ConnectionString());
    auto stores = std::make_shared<CSeededStores>();

    Run server;
    Run bare;
    for (auto _ : state)
    {
        {
            Brix::Testing::CReplicationKernel kernel(pool.pool);
            kernel.prepareStaticObjects =
                [&](Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper& mapper)
            {
                mapper.SetLoader(std::static_pointer_cast<IGroupsReplicationLoader>(stores));
                mapper.SetLoader(std::static_pointer_cast<IPoliciesReplicationLoader>(stores));
                mapper.SetLoader(std::static_pointer_cast<ISecurityReplicationLoader>(stores));
            };
            kernel.Start(std::chrono::milliseconds(500), 8);
            // The endpoint's own defaults: 4 threads, 600 handlers per method.
            Brix::Testing::CAgentEndpointServer endpoint(kernel.resources.collection, 600, 4);
            server = RunAgents(endpoint.server.GetSelectedPort(), agents, seconds, syncEvery);
        }
        CBareServer echo(AnswersOf(server));
        bare = RunAgents(echo.Port(), agents, seconds, syncEvery);
    }
    const auto publishes = static_cast<int>(server.publishMilliseconds.size());
    if (server.publishedOk != publishes || publishes != agents * seconds)
        state.SkipWithError("a publish was not answered OK");
    const double serverRate = static_cast<double>(server.calls) / server.seconds;
    const double bareRate = static_cast<double>(bare.calls) / bare.seconds;
    state.counters["agents"] = agents;
    state.counters["cached_objects"] = objects;
    state.counters["agents_held"] = server.held;
    state.counters["bare_agents_held"] = bare.held;
    state.counters["calls_per_s"] = serverRate;
    state.counters["bare_calls_per_s"] = bareRate;
    state.counters["vs_bare"] = bareRate > 0 ? serverRate / bareRate : 0;
    state.counters["publish_p50_ms"] = Percentile(server.publishMilliseconds, 0.50);
    state.counters["publish_p99_ms"] = Percentile(server.publishMilliseconds, 0.99);
    state.counters["bare_publish_p50_ms"] = Percentile(bare.publishMilliseconds, 0.50);
    state.counters["bare_publish_p99_ms"] = Percentile(bare.publishMilliseconds, 0.99);
    state.counters["publishes"] = publishes;
    state.counters["publishes_ok"] = server.publishedOk;
    pool.pool->Shutdown();
}
BENCHMARK(BM_ReplicationCycleAgainstBareServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
