// Many simulated agents, each on its own mutual-TLS connection, calling the
// forwarded PublishLog method that a bus responder answers at once, against
// a bare asynchronous gRPC server with the same credentials that answers the
// same method itself. Counters: calls per second of both, their ratio
// ("vs_bare"), connections held and the process's resident memory. Agents
// (BRIX_BENCH_AGENTS, default 200) and calls per agent (BRIX_BENCH_CALLS,
// default 50) come from the environment.
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "Services/Replication/rpc_publish_log.grpc.pb.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Replication.h"
#include "network/agentserver/AgentServices.h"
#include "network/agentserver/testing/EndpointModule.h"
#include "network/agentserver/testing/ResponderModule.h"

namespace
{

namespace Replication = Brix::Common::Services::Replication;
namespace Message = Brix::Common::Message;
using Brix::Testing::ReadCertificateFile;

// The fallback applies only when the variable is unset; text that does not start with a number
// gives 0, as atoi does.
int EnvironmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text == nullptr ? fallback : std::atoi(text);
}

// The second field of statm is the resident size in pages, so it is multiplied by the page size:
// 25600 pages of 4096 bytes give 100.
double ResidentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Both servers take their credentials from here, so the TLS work per connection is the same on
// each side of the ratio. A client must present a certificate that verifies against ca.pem.
std::shared_ptr<grpc::ServerCredentials> ServerCredentials()
{
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_REQUEST_CLIENT_CERTIFICATE_AND_VERIFY);
    tls.pem_root_certs = ReadCertificateFile("ca.pem");
    tls.pem_key_cert_pairs.push_back({ReadCertificateFile("server.key"), ReadCertificateFile("server.pem")});
    return grpc::SslServerCredentials(tls);
}

// Opens one connection per agent and has every agent make its calls one
// after another, all agents at once; returns calls per second.
double RunAgents(int port, int agents, int calls)
{
    grpc::SslCredentialsOptions client;
    client.pem_root_certs = ReadCertificateFile("ca.pem");
    client.pem_private_key = ReadCertificateFile("clientonly.key");
    client.pem_cert_chain = ReadCertificateFile("clientonly.pem");
    const auto credentials = grpc::SslCredentials(client);
    std::vector<std::unique_ptr<Replication::PublishLog::Stub>> stubs;
    for (int i = 0; i < agents; ++i)
    {
        grpc::ChannelArguments arguments;
        // gRPC lets channels with equal target, credentials and arguments share a connection. A
        // different argument value per agent keeps the connections apart.
        arguments.SetInt("brix.bench.agent", i);
        auto channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), credentials, arguments);
        // Connecting here keeps the handshakes out of the timed part; the wait lasts at most 30
        // seconds per agent.
        channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(30));
        stubs.push_back(Replication::PublishLog::NewStub(channel));
    }
    std::mutex mutex;
    std::condition_variable allDone;
    int finished = 0;
    std::atomic<int> failures{0};
    std::vector<Replication::PublishLogRequest> requests(agents);
    std::vector<Replication::PublishLogResponse> responses(agents);
    std::vector<std::unique_ptr<grpc::ClientContext>> contexts(agents);
    // Needs no lock, because an agent has one call in flight at a time and only that call's
    // callback touches its slot.
    std::vector<int> remaining(agents, calls);
    // Starts one call, whose callback starts the agent's next one. The callbacks refer to this
    // function and the locals above, so RunAgents must not leave normally until every agent has
    // finished.
    std::function<void(int)> next = [&](int agent)
    {
        // A ClientContext serves a single call, so each call gets a new one; the request and
        // response objects are reused.
        contexts[agent] = std::make_unique<grpc::ClientContext>();
        stubs[agent]->async()->PublishLog(contexts[agent].get(), &requests[agent], &responses[agent],
                                          [&, agent](grpc::Status status)
                                          {
                                              if (!status.ok())
                                                  ++failures;
                                              // With 3 calls the count goes 2, 1, 0: the first two
                                              // callbacks start another call and the third reports
                                              // the agent finished. Failed calls count too, so an
                                              // error cannot leave the waiter hanging.
                                              if (--remaining[agent] > 0)
                                              {
                                                  next(agent);
                                                  return;
                                              }
                                              std::lock_guard lock(mutex);
                                              ++finished;
                                              // Notifying under the lock keeps the waiter from
                                              // seeing the last count and destroying the condition
                                              // variable during this call.
                                              allDone.notify_all();
                                          });
    };
    const auto start = std::chrono::steady_clock::now();
    for (int agent = 0; agent < agents; ++agent)
        next(agent);
    std::unique_lock lock(mutex);
    // The predicate also covers agents that all finished before the wait began.
    allDone.wait(lock, [&] { return finished == agents; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failures.load() != 0)
        throw std::runtime_error("calls failed: " + std::to_string(failures.load()));
    // 200 agents with 50 calls each in 2 seconds give 5000.
    return static_cast<double>(agents) * calls / seconds;
}

// The baseline: it finishes each call inside the handler with an empty response, so its rate shows
// the cost of gRPC and TLS alone.
class CBareEcho final : public Replication::PublishLog::CallbackService
{
    grpc::ServerUnaryReactor* PublishLog(grpc::CallbackServerContext* context,
                                         const Replication::PublishLogRequest*,
                                         Replication::PublishLogResponse*) override
    {
        // The default reactor belongs to the context, so nothing here deletes it.
        auto* reactor = context->DefaultReactor();
        reactor->Finish(grpc::Status::OK);
        return reactor;
    }
};

void BM_ForwardedVsBare(benchmark::State& state)
{
    const int agents = EnvironmentNumber("BRIX_BENCH_AGENTS", 200);
    const int calls = EnvironmentNumber("BRIX_BENCH_CALLS", 50);

    Brix::Testing::TestResources resources;
    auto endpoint =
        std::make_shared<Brix::Testing::CEndpointModule>(Brix::Testing::AgentResponseTypes(), 1 << 20);
    auto responder =
        std::make_shared<Brix::Testing::CResponderModule>(std::vector<Brix::Common::Kernel::MessageType>{
            Message::Replication::CRpcPublishLogRequest::GetClassType()});
    // Set before the responder starts, so that no request arrives without an answer in place.
    responder->answer = [](const std::shared_ptr<Brix::Common::Kernel::IMessage>& request)
    {
        auto response = std::make_shared<Message::Replication::CRpcPublishLogResponse>();
        // The answer carries the id of its request; the reference cast throws if the message is
        // not a CRequest.
        response->SetRequestId(dynamic_cast<const Brix::Common::Module::CRequest&>(*request).GetRequestId());
        return response;
    };
    endpoint->Initialize(resources.collection);
    responder->Initialize(resources.collection);
    endpoint->Start();
    responder->Start();
    Brix::NetworkGrpc::Server::GrpcServer server("VanillaGrpcServer");
    // Port 0 lets the system choose a free port, which GetSelectedPort returns below.
    server.SetListeningAddress("127.0.0.1:0");
    server.SetCredentials(ServerCredentials());
    Brix::NetworkGrpc::ServerGrpcVanilla::RegisterServices(server, endpoint->proxy);
    server.Start(4, 600, 0);

    // Declared before the server that keeps a pointer to it, so it is destroyed after that server.
    CBareEcho echo;
    grpc::ServerBuilder bareBuilder;
    int barePort = 0;
    // BuildAndStart fills in barePort with the port that was bound.
    bareBuilder.AddListeningPort("127.0.0.1:0", ServerCredentials(), &barePort);
    bareBuilder.RegisterService(&echo);
    auto bare = bareBuilder.BuildAndStart();

    double forwarded = 0;
    double plain = 0;
    for (auto _ : state)
    {
        // The two runs follow each other rather than overlap, so they do not compete for the
        // processor.
        forwarded = RunAgents(server.GetSelectedPort(), agents, calls);
        plain = RunAgents(barePort, agents, calls);
    }
    state.counters["forwarded_cps"] = forwarded;
    state.counters["bare_cps"] = plain;
    // 4000 forwarded against 5000 bare calls per second give 0.8.
    state.counters["vs_bare"] = plain > 0 ? forwarded / plain : 0;
    state.counters["connections"] = agents;
    // Read while both servers are still up; they share this process, so the figure covers both.
    state.counters["rss_mb"] = ResidentMegabytes();
    // A deadline of now cancels calls still open instead of waiting for them.
    bare->Shutdown(std::chrono::system_clock::now());
    // The server stops before the endpoint whose proxy its services use.
    server.Stop();
    endpoint->Stop(true);
    responder->Stop(true);
}
// One iteration already makes all the calls against both servers. Real time is used because much
// of the work runs on other threads, which the main thread's CPU time would miss.
BENCHMARK(BM_ForwardedVsBare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
