// Downloads one large file from a loopback server into a local file with the
// download client and with the curl tool, in the same run; the client's
// counter "vs_curl" is its throughput divided by curl's.
// BRIX_BENCH_DOWNLOAD_MB sets the file size (default 200).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/LoopbackBodyServer.h"
#include "pki/download/GetFile.h"

namespace
{

using Brix::Bench::BodyServer;

std::size_t FileSize()
{
    const char* text = getenv("BRIX_BENCH_DOWNLOAD_MB");
    const long megabytes = text ? atol(text) : 200;
    return static_cast<std::size_t>(megabytes > 0 ? megabytes : 200) << 20;
}

BodyServer& Server()
{
    static BodyServer server(FileSize());
    return server;
}

std::string Url()
{
    return "http://127.0.0.1:" + std::to_string(Server().Port()) + "/big.bin";
}

std::string Destination(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("brix-bench-") + name)).string();
}

double g_curlRate = 0;

/// Runs `download` per iteration and returns the bytes per second.
template <typename Download>
double Measure(benchmark::State& state, const std::string& destination, Download download)
{
    std::uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (!download())
        {
            state.SkipWithError("download failed");
            break;
        }
        total += std::filesystem::file_size(destination);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<int64_t>(total));
    std::filesystem::remove(destination);
    return static_cast<double>(total) / seconds;
}

void BM_CurlDownload(benchmark::State& state)
{
    const std::string destination = Destination("curl");
    const std::string command = "curl -s -f -o '" + destination + "' '" + Url() + "'";
    g_curlRate = Measure(state, destination, [&] { return std::system(command.c_str()) == 0; });
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetFileDownload(benchmark::State& state)
{
    const std::string destination = Destination("getfile");
    Brix::Common::Library::GetFile::CGetFile download(6, nullptr);
    download.SetUrl(Url(), destination);
    const double rate = Measure(state, destination, [&] { return download.Download(nullptr); });
    if (g_curlRate > 0)
    {
        state.counters["vs_curl"] = rate / g_curlRate;
    }
}
BENCHMARK(BM_GetFileDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
