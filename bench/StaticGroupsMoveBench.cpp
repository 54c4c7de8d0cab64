// Moving BRIX_BENCH_COMPUTERS computers (default 10,000) between two static
// groups through the static groups module's CMoveComputerRequest on the bus
// and through the groups store's MoveComputer called directly, in the same
// run, in the groups test kernel on the test database (BRIX_TEST_ODBC). Each
// iteration moves all computers into the second group over the bus, then
// back into the first through the store, so both paths move the same rows.
// The bus path adds the request's delivery, the module's processor, the
// binder's audit entries (one per computer) and the answer; the direct call
// writes no audit entries. Reports both times in milliseconds and "bus_vs_store",
// the bus time divided by the store's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/DatabaseBenchSupport.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/types/Mapper.h"
#include "groups/testing/GroupsKernel.h"
#include "messages/catalogue/StaticGroups.h"

namespace
{

namespace Msg = Brix::Common::Message::StaticGroups;
using Brix::Common::DataDefinition::Common::Uuid;
using Brix::Common::DataDefinition::StaticObject::StaticObjectData;
using Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
using Brix::Testing::CGroupsKernel;
using Clock = std::chrono::steady_clock;

int BenchComputers()
{
    const char* value = std::getenv("BRIX_BENCH_COMPUTERS");
    return value ? std::atoi(value) : 10000;
}

Uuid MakeUuid(const std::string& text)
{
    Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

std::vector<StaticObjectIdentification> CreateComputers(CGroupsKernel& kernel, int count)
{
    std::vector<StaticObjectIdentification> created;
    constexpr int kPerRequest = 1000;
    for (int start = 0; start < count; start += kPerRequest)
    {
        auto request = std::make_shared<Msg::CCreateComputersRequest>();
        for (int i = start; i < std::min(count, start + kPerRequest); ++i)
        {
            StaticObjectData data;
            data.set_name("bench-" + std::to_string(i));
            request->GetComputers().push_back(data);
        }
        request->SetParentGroupUuid(MakeUuid(CGroupsKernel::kRootGroup));
        request->SetCollisionsHandling(Brix::Common::DataDefinition::Computer::DUPLICATE);
        const auto response =
            kernel.Ask<Msg::CCreateComputersResponse>(request, CGroupsKernel::kAdministrator, 600);
        for (const auto& computer : response->GetCreatedComputers())
        {
            created.push_back(std::as_const(*computer).GetStaticObjectIdentification());
        }
    }
    return created;
}

void BM_MoveComputersThroughBusVsStore(benchmark::State& state)
{
    if (!std::getenv("BRIX_TEST_ODBC"))
    {
        state.SkipWithError("BRIX_TEST_ODBC is not set");
        return;
    }
    // Warnings only, as a server runs, so that the per-computer debug lines
    // cost neither path.
    Brix::Bench::StartTraceLog("brix-groups-move-bench.log");
    CGroupsKernel kernel;
    kernel.Start();
    const int count = BenchComputers();
    auto computers = CreateComputers(kernel, count);
    if (static_cast<int>(computers.size()) != count)
    {
        state.SkipWithError("not every computer was created");
        return;
    }
    auto store = std::dynamic_pointer_cast<Brix::Common::Database::IStaticGroupsManagementMapper>(
        kernel.kernel.DatabaseResource()->GetMapper(
            static_cast<std::int32_t>(Brix::Common::Database::MapperType::StaticGroupsManagementMapper)));

    double busSeconds = 0;
    double storeSeconds = 0;
    for (auto _ : state)
    {
        auto request = std::make_shared<Msg::CMoveComputerRequest>();
        request->GetComputers() = computers;
        request->SetNewParentGroupUuid(MakeUuid(CGroupsKernel::kSubGroup));
        const auto busStart = Clock::now();
        const auto response =
            kernel.Ask<Msg::CMoveComputerResponse>(request, CGroupsKernel::kAdministrator, 600);
        const double bus = std::chrono::duration<double>(Clock::now() - busStart).count();
        if (static_cast<int>(response->GetComputers().size()) != count)
        {
            state.SkipWithError("the bus request did not move every computer");
            return;
        }

        std::vector<StaticObjectIdentification> moved;
        const auto storeStart = Clock::now();
        store->MoveComputer(nullptr, CGroupsKernel::kAdministrator, response->GetComputers(),
                            {MakeUuid(CGroupsKernel::kRootGroup)}, moved, 0);
        const double direct = std::chrono::duration<double>(Clock::now() - storeStart).count();
        if (static_cast<int>(moved.size()) != count)
        {
            state.SkipWithError("the store did not move every computer");
            return;
        }
        computers = std::move(moved);
        busSeconds += bus;
        storeSeconds += direct;
        state.SetIterationTime(bus + direct);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["bus_ms"] = busSeconds * 1000 / iterations;
    state.counters["store_ms"] = storeSeconds * 1000 / iterations;
    state.counters["bus_vs_store"] = storeSeconds > 0 ? busSeconds / storeSeconds : 0;
    state.counters["computers"] = count;
}

}  // namespace

BENCHMARK(BM_MoveComputersThroughBusVsStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
