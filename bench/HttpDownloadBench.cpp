// Downloads one large body from a loopback server through the HTTP client
// (request handle, 64 KiB pieces) and through a plain socket read loop, in
// the same run; the client's counter "vs_plain" is its throughput divided by
// the plain loop's. BRIX_BENCH_HTTP_MB sets the body size (default 64).
#include "bench/LoopbackBodyServer.h"
#include "infrastructure/net/HttpClient.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Brix::Bench::BodyServer;
// Both download loops read into a buffer of this size, so the ratio of their rates does not come
// from different read sizes.
constexpr size_t kPiece = 64 * 1024;

// Unset, zero, negative or non-numeric text all give 64, because atol returns 0 for text without a
// number. The shift by 20 turns mebibytes into bytes: 64 becomes 67,108,864.
size_t BodySize()
{
    const char* text = getenv("BRIX_BENCH_HTTP_MB");
    const long megabytes = text ? atol(text) : 64;
    return static_cast<size_t>(megabytes > 0 ? megabytes : 64) << 20;
}

// Built on the first call and kept until the process exits, so both benchmarks download from the
// same server and port.
BodyServer& Server()
{
    static BodyServer server(BodySize());
    return server;
}

// Bytes per second of the plain loop, left here for BM_HttpClientDownload. It stays 0 if the plain
// benchmark did not run first, for instance when a filter leaves it out.
double g_plainRate = 0;

void BM_PlainSocketDownload(benchmark::State& state)
{
    const size_t size = BodySize();
    std::vector<char> buffer(kPiece);
    const std::string request = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n";
    uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(Server().Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            // Returning here skips the assignment after the loop, so a failed run leaves
            // g_plainRate as it was.
            state.SkipWithError("connect failed");
            close(fd);
            return;
        }
        // With MSG_NOSIGNAL a connection closed by the peer gives an error instead of a SIGPIPE
        // that would end the process.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // The head, then exactly the announced body.
        std::string head;
        size_t body = 0;
        while (head.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t received = recv(fd, buffer.data(), buffer.size(), 0);
            if (received <= 0)
                break;
            head.append(buffer.data(), static_cast<size_t>(received));
        }
        // The last read of the head may already carry body bytes, and these must count. If the
        // blank line starts at offset 96 and 65,536 bytes have arrived, 65,436 of them are body.
        body = head.size() - (head.find("\r\n\r\n") + 4);
        // The request asks for keep-alive, so the end of the body is known by its size; waiting
        // for the server to close could block.
        while (body < size)
        {
            const ssize_t received = recv(fd, buffer.data(), buffer.size(), 0);
            if (received <= 0)
                break;
            body += static_cast<size_t>(received);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
        total += body;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_plainRate = static_cast<double>(total) / seconds;
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_PlainSocketDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpClientDownload(benchmark::State& state)
{
    const size_t size = BodySize();
    std::vector<char> buffer(kPiece);
    const std::string url = "http://127.0.0.1:" + std::to_string(Server().Port()) + "/big";
    // Parsed once outside the timed part and used for each request, then released with free after
    // the loop.
    _HTTP_TARGET_A* target = HttpParseUrl(url.c_str(), nullptr, 0, false, false);
    uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        _HTTP_HANDLE_A* handle = nullptr;
        if (HttpOpenRequest(HTTP_METHOD_GET, target, nullptr, nullptr, &handle, nullptr, 30, nullptr, nullptr,
                            nullptr) != HTTP_OK)
        {
            state.SkipWithError("request failed");
            break;
        }
        uint64_t body = 0;
        uint64_t count = 0;
        int code;
        // The code that ends the loop is kept, since only it tells a finished body from a failed
        // read.
        while ((code = HttpReadResponse(handle, buffer.data(), buffer.size(), &count, true, nullptr)) ==
               HTTP_OK)
            body += count;
        // Closed before the result is checked, so the error path releases the handle too.
        HttpCloseRequest(handle);
        if (code != HTTP_E_END_OF_BODY || body != size)
        {
            state.SkipWithError("incomplete body");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        total += body;
    }
    free(target);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<int64_t>(total));
    if (g_plainRate > 0 && seconds > 0)
        state.counters["vs_plain"] = (static_cast<double>(total) / seconds) / g_plainRate;
}
BENCHMARK(BM_HttpClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
