// Enrolment of agents that have no client certificate yet, through the agent
// endpoint over loopback TLS to the authentication module on MariaDB (the
// test server, BRIX_TEST_ODBC), against the bare device-storage write of the
// same devices (new credentials and AddDevice) on the same database in the
// same run. Each agent's computer is in the groups already, so each
// enrolment stores its device and answers its credentials.
//
// Counters: enrolments per second ("enrol_per_s"), bare writes per second
// ("write_per_s") and their ratio ("vs_write"). Size from the environment:
// BRIX_BENCH_AGENTS (500).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "Services/Authentication/hardware.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "bench/AgentComputerSeed.h"
#include "bench/BenchTraceLog.h"
#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/testing/ScratchDatabase.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/agentserver/testing/LoopbackTls.h"
#include "security/authentication/testing/AuthenticationKernel.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace
{

namespace Proto = Brix::Common::Services::Authentication;
namespace Devices = Brix::Testing::Devices;

int FromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

using Brix::Bench::AgentUuid;

Proto::RPCEnrollmentRequest Enrolment(int agent)
{
    Proto::RPCEnrollmentRequest request;
    request.set_enrollment_id("bench-enrolment-" + std::to_string(agent));
    auto& enrollment = *request.mutable_request();
    auto& entity = *enrollment.mutable_credential()->mutable_entity_id();
    entity.set_type(Proto::DEVICE);
    entity.mutable_uuid()->set_uuid(AgentUuid(agent));
    *enrollment.mutable_device_request()->mutable_fingerprint() =
        Devices::Machine("agent-" + std::to_string(agent));
    return request;
}

double PerSecond(int calls, std::chrono::steady_clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? calls / seconds : 0;
}

void BM_EnrolmentOverTlsAgainstBareDeviceWrite(benchmark::State& state)
{
    const int agents = FromEnvironment("BRIX_BENCH_AGENTS", 500);
    // The module and the mappers write to the trace log, set up first; only
    // warnings and worse are written.
    Brix::Bench::StartTraceLog("brix-enrolment-bench.log", 3);
    Brix::Testing::CEnrollmentDatabase database;
    Brix::Testing::CAuthenticationKernel kernel(database);
    Brix::Bench::SeedAgentComputers(database, agents);
    kernel.Start();
    Brix::Testing::CAgentEndpointServer endpoint(kernel.collection);
    auto stub = Proto::EnrollmentService::NewStub(
        Brix::Testing::LoopbackChannel(endpoint.server.GetSelectedPort(), false, 1));
    const auto devices = database.Devices();
    const auto credentials = database.Credentials();

    double enrolRate = 0;
    double writeRate = 0;
    int failures = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < agents; ++i)
        {
            grpc::ClientContext context;
            context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
            Proto::RPCEnrollmentResponse response;
            const auto status = stub->EnrollEntity(&context, Enrolment(i), &response);
            if (!status.ok() || response.result_type() != Proto::SUCCESS)
                ++failures;
        }
        enrolRate = PerSecond(agents, std::chrono::steady_clock::now() - start);

        // The same devices again, written straight into the device storage.
        state.PauseTiming();
        for (int i = 0; i < agents; ++i)
            devices->RemoveDevice(AgentUuid(i));
        devices->RemoveAllHardwares();
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < agents; ++i)
        {
            Proto::EntityIdentification entity;
            entity.set_type(Proto::DEVICE);
            entity.mutable_uuid()->set_uuid(AgentUuid(i));
            Proto::Credential credential;
            const auto stored = credentials->GenerateCredentials(entity, credential);
            Proto::DeviceEntity device;
            device.mutable_uuid()->set_uuid(AgentUuid(i));
            Proto::Hardware hardware;
            devices->AddDevice(device, hardware, Devices::Machine("agent-" + std::to_string(i)), "", stored);
        }
        writeRate = PerSecond(agents, std::chrono::steady_clock::now() - start);
    }
    if (failures != 0)
        state.SkipWithError(("enrolments that did not succeed: " + std::to_string(failures)).c_str());
    state.counters["agents"] = agents;
    state.counters["enrol_per_s"] = enrolRate;
    state.counters["write_per_s"] = writeRate;
    state.counters["vs_write"] = writeRate > 0 ? enrolRate / writeRate : 0;
}
BENCHMARK(BM_EnrolmentOverTlsAgainstBareDeviceWrite)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
