#pragma once
// The download client's names for the platform HTTP client: its connection
// classes and a request context that holds one request handle. Requests go
// through the client's handle interface, so its redirect rules (bounded,
// never from https to http) and its certificate checks hold for downloads.
// Response statuses are read by the client's download table, under which a
// 308 is reported as not found rather than followed.

#include <cstdint>
#include <memory>
#include <string>

#include "infrastructure/net/HttpClient.h"

namespace Brix::Common::Library
{

using CTransport = ::CTransport;
using CTransportSSL = ::CTransportSSL;

/// Where a download request goes.
struct SDownloadTarget
{
    std::string host;
    int32_t port = 80;
    std::string path;  ///< without query and fragment
    std::string proxyHost;
    int32_t proxyPort = 0;
    bool https = false;
    std::string proxyUser;
    std::string proxyPassword;
};

/// One request and its response; a new request replaces the previous one.
class CRequestContext
{
public:
    CRequestContext() = default;
    ~CRequestContext();
    CRequestContext(const CRequestContext&) = delete;
    CRequestContext& operator=(const CRequestContext&) = delete;

    /// Sends the request and reads the response head; a code of the HTTP client.
    int Send(int method, const SDownloadTarget& target, const std::string& body,
             const std::string& contentType, const std::string& headers, int32_t timeoutSeconds,
             const _HTTP_VERIFIER_A* verifier);
    /// Up to `size` body bytes: 0 with data, 20020 at the end, or a failure code.
    int ReadBody(void* buffer, std::size_t size, std::size_t& count);
    /// 0 and the content length (all ones when the response has none), or a code.
    int ContentLength(std::uint64_t& length);
    /// The response's entity tag; empty when it has none.
    const std::string& EntityTag() const { return m_result.entityTag; }
    /// The response's status code, 0 when there is none.
    int StatusCode() const { return m_result.status; }

private:
    void Close();

    _HTTP_HANDLE_A* m_handle = nullptr;
    _HTTP_RESULT_A m_result;
};

}  // namespace Brix::Common::Library
