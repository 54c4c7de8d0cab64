// Hardware recognition of the device storage (FindHardware) against its raw
// candidate query, the plain call of usp_authentication_hardware_get_by_primary_top
// that reads the candidates' uuids and fingerprints, through the same ODBC
// layer on the same database in the same run. Machines with their
// fingerprints are written into a scratch database of the test server
// (BRIX_TEST_ODBC) as the hardware mapper stores them, without fingerprint
// hashes, so that each look-up takes the candidate search: the hash look-up
// misses, the candidates of the BIOS serial number and manufacturer are read
// and compared and the chosen one is read from its row.
//
// Counters: look-ups per second by candidates ("candidates_per_s") and of the
// raw query ("raw_query_per_s") and their ratio ("vs_raw"); after the
// machines' hashes are stored, look-ups per second by hash ("hash_per_s");
// and look-ups per second among a group of machines that share one serial
// number, whose candidate list the storage keeps in its cache
// ("cached_per_s", with "shared_candidates" machines in the group).
//
// Sizes come from the environment: BRIX_BENCH_MACHINES (2000) and
// BRIX_BENCH_LOOKUPS (5000).
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Services/Authentication/hardware.pb.h"
#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/authentication/CloningValidationMapper.h"
#include "database/mappers/authentication/CredentialMapper.h"
#include "database/mappers/authentication/CurrentUtcTime.h"
#include "database/mappers/authentication/DeviceFingerprintHashMapper.h"
#include "database/mappers/authentication/DeviceFingerprintSaltMapper.h"
#include "database/mappers/authentication/DeviceMapper.h"
#include "database/mappers/authentication/DeviceStorage.h"
#include "database/mappers/authentication/HardwareMapper.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/Transaction.h"
#include "security/common/BlacklistStorage.h"
#include "security/common/FingerprintComparer.h"

namespace
{

namespace Authentication = Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using Brix::Common::Services::Authentication::DeviceFingerprint;
using Brix::Common::Services::Authentication::Hardware;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::Devices::Digest;

// Machines of the group that shares one serial number: more than the
// storage's caching threshold.
constexpr int kSharedCandidates = 25;

int EnvironmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text == nullptr || *text == '\0' ? fallback : std::max(1, std::atoi(text));
}

/// A complete fingerprint of the machine, its identifiers digests as agents
/// send them; `serial` names its BIOS serial number.
DeviceFingerprint Machine(const std::string& name, const std::string& serial)
{
    DeviceFingerprint fingerprint;
    fingerprint.set_version(1);
    fingerprint.set_device_platform_type(DeviceFingerprint::UNIX);
    fingerprint.set_fqdn(name);
    fingerprint.mutable_os_data()->set_caption(Digest("Linux"));
    fingerprint.mutable_os_data()->set_hostname(name);
    fingerprint.mutable_bios_data()->set_serial_number(Digest(serial));
    fingerprint.mutable_bios_data()->set_manufacturer(Digest("Maker"));
    fingerprint.mutable_bios_data()->set_uuid(Digest("uuid-" + name));
    fingerprint.mutable_pc_data()->set_model(Digest("Model"));
    fingerprint.mutable_pc_data()->set_manufacturer(Digest("Maker"));
    for (int cpu = 0; cpu < 4; ++cpu)
    {
        fingerprint.add_cpu_data()->set_caption(Digest("CPU"));
        fingerprint.mutable_cpu_data(cpu)->set_manufacturer(Digest("Chips"));
    }
    fingerprint.add_hdd_data()->set_serial_number(Digest("disk-a-" + name));
    fingerprint.add_hdd_data()->set_serial_number(Digest("disk-b-" + name));
    fingerprint.add_networ_adapter_data()->set_mac_address(Digest("mac-" + name));
    return fingerprint;
}

Hardware StoredMachine(const DeviceFingerprint& fingerprint)
{
    Hardware hardware;
    Authentication::SetToCurrentUtcTime(*hardware.mutable_created_at());
    hardware.set_reliability(Brix::Common::Services::Authentication::RELIABLE);
    *hardware.mutable_device_fingerprint() = fingerprint;
    return hardware;
}

using Brix::Bench::SecondsSince;

/// Runs `lookUp` for the fingerprints in turn, `count` times in all; the
/// look-ups per second. A look-up that finds nothing counts in `misses`.
template <class TLookUp>
double Rate(const std::vector<DeviceFingerprint>& fingerprints, int count, long long& misses, TLookUp lookUp)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        misses += lookUp(fingerprints[static_cast<std::size_t>(i) % fingerprints.size()]) ? 0 : 1;
    return count / SecondsSince(start);
}

void BM_HardwareRecognitionAgainstRawCandidateQuery(benchmark::State& state)
{
    const int machines = EnvironmentNumber("BRIX_BENCH_MACHINES", 2000);
    const int lookups = EnvironmentNumber("BRIX_BENCH_LOOKUPS", 5000);
    Brix::Bench::StartTraceLog("brix-hardware-recognition-bench.log");
    Brix::Testing::CScratchDatabase database("brixbenchhardware");
    otl_connect connection;
    connection.rlogon(database.ConnectionString().c_str(), 0);
    Brix::Testing::InstallFromTemplate(connection);
    auto pool = Brix::Bench::MakeBenchPool(database.ConnectionString());
    auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::warn);

    std::vector<DeviceFingerprint> distinct;
    std::vector<DeviceFingerprint> shared;
    {
        Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(pool, "bench");
        Authentication::CHardwareMapper mapper(DatabaseType::MySQL, pool, logger);
        std::string uuid;
        for (int i = 0; i < machines; ++i)
        {
            const std::string name = "machine-" + std::to_string(i);
            distinct.push_back(Machine(name, "serial-" + name));
            mapper.Insert(StoredMachine(distinct.back()), uuid, transaction.GetConnection());
        }
        for (int i = 0; i < kSharedCandidates; ++i)
        {
            shared.push_back(Machine("shared-" + std::to_string(i), "To be filled by O.E.M."));
            mapper.Insert(StoredMachine(shared.back()), uuid, transaction.GetConnection());
        }
        transaction.Commit();
    }

    auto blacklist = std::make_shared<Brix::Authentication::Common::CBlacklistStorage>();
    auto hierarchy = std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap>(
        std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap>(nullptr, logger),
        logger);
    Authentication::CDeviceStorage storage(
        DatabaseType::MySQL, pool, hierarchy,
        std::make_shared<Authentication::CHardwareMapper>(DatabaseType::MySQL, pool, logger),
        std::make_shared<Authentication::CDeviceFingerprintHashMapper>(DatabaseType::MySQL, pool),
        std::make_shared<Authentication::CDeviceFingerprintSaltMapper>(DatabaseType::MySQL, pool),
        std::make_shared<Authentication::CDeviceMapper>(DatabaseType::MySQL, pool, logger),
        std::make_shared<Authentication::CCloningValidationMapper>(DatabaseType::MySQL, pool, ""),
        std::make_shared<Authentication::CCredentialMapper>(DatabaseType::MySQL, pool),
        std::make_shared<Brix::Authentication::Common::CFingerprintComparer>(blacklist), blacklist, logger);
    const auto find = [&](const DeviceFingerprint& fingerprint)
    {
        Hardware found;
        return storage.FindHardware(fingerprint, found);
    };

    const std::string candidateCall = Brix::Database::Common::DAL::OdbcOtl::GetProcedureCallSql(
        DatabaseType::MySQL, "usp_authentication_hardware_get_by_primary_top", ":p1<raw[20]>, :p2<int>");
    double candidatesRate = 0;
    double rawRate = 0;
    double hashRate = 0;
    double cachedRate = 0;
    long long misses = 0;
    for (auto _ : state)
    {
        candidatesRate = Rate(distinct, lookups, misses, find);
        // The raw query: the candidate routine with the search key of each fingerprint, read whole.
        rawRate = Rate(distinct, lookups, misses,
                       [&](const DeviceFingerprint& fingerprint)
                       {
                           const auto& bios = fingerprint.bios_data();
                           const std::string key = Authentication::CHardwareMapper::SearchKey(
                               {bios.serial_number(), bios.manufacturer()});
                           Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream call(
                               1, candidateCall.c_str(), connection, true, 32768);
                           call << key << 1;
                           int rows = 0;
                           while (!call.eof())
                           {
                               std::string uuid;
                               std::string blob;
                               call >> uuid >> blob;
                               ++rows;
                           }
                           connection.commit();
                           return rows > 0;
                       });
        cachedRate = Rate(shared, lookups, misses, find);
        // With the machines' hashes stored, a look-up is two single-row reads.
        for (const auto& fingerprint : distinct)
        {
            std::string uuid;
            storage.EstablishFingerprint(fingerprint, uuid);
        }
        hashRate = Rate(distinct, lookups, misses, find);
    }
    connection.logoff();
    pool->Shutdown();
    if (misses != 0)
        state.SkipWithError(("look-ups that found nothing: " + std::to_string(misses)).c_str());
    state.counters["machines"] = machines;
    state.counters["lookups"] = lookups;
    state.counters["candidates_per_s"] = candidatesRate;
    state.counters["raw_query_per_s"] = rawRate;
    state.counters["vs_raw"] = rawRate > 0 ? candidatesRate / rawRate : 0;
    state.counters["hash_per_s"] = hashRate;
    state.counters["cached_per_s"] = cachedRate;
    state.counters["shared_candidates"] = kSharedCandidates;
}
BENCHMARK(BM_HardwareRecognitionAgainstRawCandidateQuery)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
