// Writes test logs into an installed database through the logs ETL mapper,
// as received logs are stored: log-seeder <connection string>
// <log type> <count> <sources> [<key frames>]. The logs are spread over the
// sources round-robin, each source numbering its logs from 1; with key
// frames, each source's logs are split into that many consecutive key frames
// (1, 2, ...), otherwise they carry none. Fails when a log is not stored.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/LogsETLMapper.h"
#include "database/etl/testing/LogValues.h"
#include "database/etl/testing/TestTranslator.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/odbc/ModuleFeatureToggling.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace
{
using Brix::Common::Database::CSerializedRow;
using Brix::Common::Database::SerializedRowsByLogType;

constexpr const char* kServer = "20000000-0000-0000-0000-000000000001";
constexpr std::size_t kBatchRows = 500;

std::string SourceUuid(int source)
{
    char text[40];
    std::snprintf(text, sizeof text, "10000000-0000-0000-0000-%012d", source + 1);
    return text;
}

int Seed(const std::string& connectionString, std::int32_t logType, int count, int sources, int keyFrames)
{
    auto test = Brix::Testing::MakePool(connectionString);
    auto mapper = std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CLogsETLMapper>(
        0, test.pool,
        std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CModuleFeatureToggling>(), kServer,
        nullptr);
    const std::shared_ptr<Brix::Common::Kernel::ITranslator> translator =
        std::make_shared<Brix::Testing::CTestTranslator>();
    const std::int32_t sourceSymbol =
        Brix::Common::Logs::GetLogTypeRegistry().GetLogDescriptor(logType)->GetSourceUuidSymbol(logType);
    const int perSource = (count + sources - 1) / sources;

    int failed = 0;
    SerializedRowsByLogType batch;
    const auto process = [&]
    {
        mapper->ProcessETLData(batch, translator, {});
        for (const auto& row : batch[logType])
            if (!row.result.succeeded)
            {
                ++failed;
                std::cerr << "not stored: " << row.result.message << "\n";
            }
        batch.clear();
    };
    for (int i = 0; i < count; ++i)
    {
        const int source = i % sources;
        const int sequence = i / sources + 1;
        CSerializedRow row;
        row.data = Brix::Testing::Values(logType, 1 + i % 28);
        row.data->SetUuid(sourceSymbol, SourceUuid(source));
        const std::int64_t keyFrame =
            keyFrames > 0 ? 1 + static_cast<std::int64_t>(sequence - 1) * keyFrames / perSource : -1;
        row.metadata = std::make_shared<Brix::Common::Logs::CMetadata>(logType, sequence, keyFrame);
        batch[logType].push_back(std::move(row));
        if (batch[logType].size() >= kBatchRows)
            process();
    }
    if (!batch.empty())
        process();
    test.pool->Shutdown();
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 6)
    {
        std::cerr << "usage: log-seeder <connection string> <log type> <count> <sources> [<key frames>]\n";
        return 2;
    }
    // The database code logs through the trace log, kept only while it runs.
    const auto traceFolder =
        std::filesystem::temp_directory_path() / ("log-seeder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(traceFolder);
    Brix::Common::TraceLog::TraceLogSettings settings;
    settings.traceLogFile = (traceFolder / "trace.log").string();
    Brix::Common::TraceLog::LoggersModuleState::InitializeLoggers(settings);
    int code = 1;
    try
    {
        code = Seed(argv[1], std::stoi(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]),
                    argc == 6 ? std::stoi(argv[5]) : 0);
    }
    catch (const std::exception& error)
    {
        std::cerr << "log-seeder: " << error.what() << "\n";
    }
    Brix::Common::TraceLog::LoggersModuleState::ReinitializeSharedData();
    std::error_code ignored;
    std::filesystem::remove_all(traceFolder, ignored);
    return code;
}
