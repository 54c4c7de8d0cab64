#pragma once

#include <memory>
#include <string>

#include <Poco/Net/HTTPClientSession.h>

#include "pki/tls/LorvSslStreamSocket.h"

namespace Poco::Net
{

/// A POCO HTTP client session over TLS sockets of the TLS provider. Through
/// a proxy the session opens a tunnel with CONNECT and checks the server's
/// certificate for the session's host, exactly as without one.
class CLorvSslHTTPSClientSession : public HTTPClientSession
{
public:
    CLorvSslHTTPSClientSession(const std::string& host, Poco::UInt16 port,
                               Poco::AutoPtr<CLorvSslContext> context);
    ~CLorvSslHTTPSClientSession() override;

    void abort() override;
    bool secure() const override;
    /// The owner's verifier instead of the built-in HTTPS check.
    void setVerifier(std::shared_ptr<LorvSsl::CertVerifyContext> verifier);

protected:
    void connect(const SocketAddress& address) override;
    /// Requests go through a tunnel, never to the proxy in absolute form.
    std::string proxyRequestPrefix() const override;
    /// The tunnel's CONNECT carries the proxy credentials.
    void proxyAuthenticate(HTTPRequest& request) override;

private:
    Poco::AutoPtr<CLorvSslContext> m_context;
    bool m_verify = true;
    std::shared_ptr<LorvSsl::CertVerifyContext> m_verifier;
};

}  // namespace Poco::Net
