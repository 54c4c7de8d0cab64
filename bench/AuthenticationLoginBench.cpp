// The full login of enrolled agents (initiate, execute, submit, session
// token) through the agent endpoint over loopback TLS to the authentication
// module on MariaDB (the test server, BRIX_TEST_ODBC), against the floor of
// that work on the same database in the same run: one bare PBKDF2
// computation of an ID-token signature and one session-token insert per
// agent. The agents enrol before the timing starts.
//
// Counters: logins per second ("login_per_s"), bare signature-and-insert
// pairs per second ("bare_per_s") and their ratio ("vs_bare"). Size from the
// environment: BRIX_BENCH_AGENTS (200).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "Services/Authentication/rpc_authentication.grpc.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "bench/AgentComputerSeed.h"
#include "bench/BenchTraceLog.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "database/security/SessionTokenRegister.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/agentserver/testing/LoopbackTls.h"
#include "security/authentication/IdTokenVerifier.h"
#include "security/authentication/testing/AgentLogin.h"
#include "security/authentication/testing/AuthenticationKernel.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace
{

namespace Proto = Brix::Common::Services::Authentication;
using Brix::Bench::AgentUuid;

int FromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

double PerSecond(int calls, std::chrono::steady_clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? calls / seconds : 0;
}

// The agent's shared password, from its enrolment; empty when it failed.
std::string Enrol(Proto::EnrollmentService::Stub& stub, int agent)
{
    Proto::RPCEnrollmentRequest request;
    request.set_enrollment_id("bench-login-" + std::to_string(agent));
    auto& entity = *request.mutable_request()->mutable_credential()->mutable_entity_id();
    entity.set_type(Proto::DEVICE);
    entity.mutable_uuid()->set_uuid(AgentUuid(agent));
    *request.mutable_request()->mutable_device_request()->mutable_fingerprint() =
        Brix::Testing::Devices::Machine("agent-" + std::to_string(agent));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
    Proto::RPCEnrollmentResponse response;
    return stub.EnrollEntity(&context, request, &response).ok() ? Brix::Testing::SharedPassword(response)
                                                                : "";
}

Proto::EntityIdentification Device(int agent)
{
    Proto::EntityIdentification entity;
    entity.set_type(Proto::DEVICE);
    entity.mutable_uuid()->set_uuid(AgentUuid(agent));
    return entity;
}

void BM_AgentLoginOverTlsAgainstBareSignatureAndTokenInsert(benchmark::State& state)
{
    const int agents = FromEnvironment("BRIX_BENCH_AGENTS", 200);
    // The module and the mappers write to the trace log, set up first; only
    // warnings and worse are written.
    Brix::Bench::StartTraceLog("brix-login-bench.log", 3);
    Brix::Testing::CEnrollmentDatabase database;
    Brix::Testing::CAuthenticationKernel kernel(database);
    Brix::Bench::SeedAgentComputers(database, agents);
    kernel.Start();
    Brix::Testing::CAgentEndpointServer endpoint(kernel.collection);
    const int port = endpoint.server.GetSelectedPort();
    // Agents enrol before they have a certificate and log in with one.
    auto enrolment = Proto::EnrollmentService::NewStub(Brix::Testing::LoopbackChannel(port, false, 1));
    auto login = Proto::AuthenticationService::NewStub(Brix::Testing::LoopbackChannel(port, true, 2));
    std::vector<std::string> passwords;
    for (int i = 0; i < agents; ++i)
        passwords.push_back(Enrol(*enrolment, i));
    // A register of the bench's own on the same tables.
    const auto tokens = database.SessionTokens();
    tokens->InitSessionTokenCache("AuthenticationLoginBench");
    const Brix::Authentication::Server::CIdTokenVerifier signatures;
    // A signing input of an ID token's size and a key of the secret's.
    const std::string signingInput(420, 'x');
    const std::string key(32, 'k');

    double loginRate = 0;
    double bareRate = 0;
    int failures = 0;
    std::string lastFailure;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < agents; ++i)
        {
            const auto result = Brix::Testing::LogInAgent(*login, AgentUuid(i), passwords[i]);
            if (!result.Succeeded())
            {
                ++failures;
                lastFailure = result.failedStep + ": " + result.failure;
            }
        }
        loginRate = PerSecond(agents, std::chrono::steady_clock::now() - start);

        // The same devices' tokens again, issued straight into the register
        // after one signature each.
        state.PauseTiming();
        for (int i = 0; i < agents; ++i)
            tokens->RemoveEntitySessionTokens(Device(i));
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < agents; ++i)
        {
            benchmark::DoNotOptimize(signatures.ComputeSignature(signingInput, key));
            Proto::SessionToken token;
            std::string oldCollision;
            std::string newCollision;
            tokens->IssueSessionToken(Device(i), token, oldCollision, newCollision);
        }
        bareRate = PerSecond(agents, std::chrono::steady_clock::now() - start);
    }
    if (failures != 0)
        state.SkipWithError(
            ("logins that did not succeed: " + std::to_string(failures) + ", last " + lastFailure).c_str());
    state.counters["agents"] = agents;
    state.counters["login_per_s"] = loginRate;
    state.counters["bare_per_s"] = bareRate;
    state.counters["vs_bare"] = bareRate > 0 ? loginRate / bareRate : 0;
}
BENCHMARK(BM_AgentLoginOverTlsAgainstBareSignatureAndTokenInsert)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
