/*
 * Fetches a plain HTTP URL into a byte array with one blocking call. The URL is split by hand into
 * host, port and path, the header block is put together, and the request runs into a temporary
 * buffer. Transport codes are then mapped to the result codes of the certificate code. The
 * caller's array is touched only once the response has been accepted.
 */
#include "pki/download/CertificateHttpClient.h"

#include "infrastructure/net/HttpClient.h"
#include "pki/chain/TrustResult.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Brix::Pki
{

int32_t CertificateHttpClient::Get(ByteArray& output, const char* url, int32_t timeoutSeconds,
                                   int64_t maxBytes, const char* extraHeaders, int32_t userAgentKind)
{
    if (!url || !*url)
        return LVT_InvalidPointer;
    const char* separator = std::strpbrk(url, "/:");
    // The first slash or colon must begin "://", so "host/path" stops at its slash and is refused.
    // The scheme is compared exactly, which means "HTTP" in capitals is refused too.
    if (!separator || std::strncmp(separator, "://", 3) != 0 ||
        std::string_view(url, static_cast<size_t>(separator - url)) != "http")
        return LVT_NotSupportedProtocol;
    const char* hostStart = separator + 3;
    const char* path = std::strchr(hostStart, '/');
    if (!path)
        return LVT_OutOfMemory;
    std::string host(hostStart, static_cast<size_t>(path - hostStart));
    int32_t port = 80;
    // An explicit port is where the server listens.
    const size_t colon = host.rfind(':');
    // A closing bracket after the last colon means the colon belongs to an IPv6 address. "[::1]"
    // keeps port 80, while "[::1]:8080" becomes host "[::1]" and port 8080.
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos)
    {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
        // Text without leading digits converts to 0, so "host:" and "host:x" end here as well.
        if (port <= 0 || port > 65535)
            return LVT_HttpError;
    }

    std::string headers = "Accept:*/*\r\n";
    if (m_userAgent && userAgentKind != 0)
    {
        char agent[200] = {};
        m_userAgent->FormatUserAgent(agent, sizeof agent, userAgentKind);
        headers += std::string("User-Agent:") + agent + "\r\n";
    }
    // Two characters or fewer are ignored, which covers a lone line break. Longer text gets a
    // closing line break if it lacks one, so the block stays well formed.
    if (extraHeaders && std::strlen(extraHeaders) > 2)
    {
        headers += extraHeaders;
        if (headers.back() != '\n')
            headers += "\r\n";
    }

    HttpInitialize(0);
    // The structure only borrows its texts, so the host and header strings must stay unchanged
    // until the request returns.
    _HTTP_TARGET_A target{host.c_str(),
                          port,
                          path,
                          m_proxyHost.empty() ? nullptr : m_proxyHost.c_str(),
                          m_proxyPort,
                          false,
                          false,
                          false,
                          HTTP_STATUS_TABLE_PLATFORM};
    // This has to come before the cast below, where a negative limit would turn into a huge size.
    if (maxBytes < 0)
        return LVT_OutOfMemory;
    // One spare byte makes an oversized body visible: with a limit of 10, a body of 11 can still
    // fit the buffer and is then refused by the size check after the request.
    std::vector<char> buffer(static_cast<size_t>(maxBytes) + 1);
    _HTTP_EXCHANGE_A exchange{0, nullptr, nullptr, nullptr, buffer.size(), buffer.data(), false};
    _HTTP_RESULT_A result;
    const _HTTP_CREDENTIALS_A credentials{nullptr, nullptr, m_proxyUser.c_str(), m_proxyPassword.c_str()};
    const bool withCredentials = !m_proxyHost.empty() && !m_proxyUser.empty() && !m_proxyPassword.empty();
    const int code = HttpRequest(HTTP_METHOD_GET, &target, withCredentials ? &credentials : nullptr,
                                 &exchange, headers.c_str(), timeoutSeconds, nullptr, nullptr, &result);
    if (code == HTTP_E_NOT_FOUND)
        return LVT_HttpErrorObjectNotFound;
    if (code == HTTP_E_BODY_TOO_LONG || code == HTTP_E_OUT_OF_MEMORY)
        return LVT_OutOfMemory;
    if (code != HTTP_OK)
        return LVT_HttpError;
    if (exchange.responseSize > static_cast<uint64_t>(maxBytes))
        return LVT_OutOfMemory;
    // Old content is dropped first, because an empty body skips the Assign.
    output.Release();
    if (exchange.responseSize > 0 &&
        !output.Assign(static_cast<int64_t>(exchange.responseSize), buffer.data()))
        return LVT_OutOfMemory;
    return LVT_Trusted;
}

}  // namespace Brix::Pki
