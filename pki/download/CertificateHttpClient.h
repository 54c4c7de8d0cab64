#pragma once
// The HTTP client of the certificate downloads (issuer certificates and trust
// lists): a plain-HTTP GET of a URL into a byte array with a time-out and a
// size limit, optionally through a proxy and with a User-Agent header.
#include "pki/download/UserAgentProvider.h"
#include "pki/stores/DownloadClientInterface.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Brix::Pki
{

class CertificateHttpClient : public DownloadClientInterface
{
public:
    explicit CertificateHttpClient(const UserAgentProvider* userAgent = nullptr) : m_userAgent(userAgent) {}

    /// A proxy for every request; an empty host sends requests directly.
    void SetProxy(std::string host, int32_t port)
    {
        m_proxyHost = std::move(host);
        m_proxyPort = port;
    }
    /// Basic credentials for the proxy when it asks for them; empty texts
    /// send none.
    void SetProxyCredentials(std::string user, std::string password)
    {
        m_proxyUser = std::move(user);
        m_proxyPassword = std::move(password);
    }

    /// 0, 18 no URL, 36 not "http", 12 no path or a body above `maxBytes`,
    /// 38 not found, 37 any other failure. The request goes to the URL's port
    /// (80 without one).
    int32_t Get(ByteArray& output, const char* url, int32_t timeoutSeconds, int64_t maxBytes,
                const char* extraHeaders, int32_t userAgentKind) override;

private:
    const UserAgentProvider* m_userAgent;
    std::string m_proxyHost;
    int32_t m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
};

}  // namespace Brix::Pki
