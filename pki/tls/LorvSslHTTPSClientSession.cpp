/*
 * Runs HTTP over TLS sockets and passes the peer name and verifier to the socket on each connect.
 * A direct connection configures the session's existing socket, while a proxied one wraps the
 * tunnel that proxyConnect opened.
 */
#include "pki/tls/LorvSslHTTPSClientSession.h"

namespace Poco::Net
{

// The base class is built before m_context, so the socket gets the context before the pointer is
// moved away.
CLorvSslHTTPSClientSession::CLorvSslHTTPSClientSession(const std::string& host, Poco::UInt16 port,
                                                       Poco::AutoPtr<CLorvSslContext> context)
    : HTTPClientSession(CLorvSslStreamSocket(context)), m_context(std::move(context))
{
    setHost(host);
    setPort(port);
    CLorvSslStreamSocket tls(socket());
    tls.setPeerHostName(host);
    tls.setVerify(m_verify);
}

CLorvSslHTTPSClientSession::~CLorvSslHTTPSClientSession()
{
    m_verifier.reset();
}

void CLorvSslHTTPSClientSession::abort()
{
    CLorvSslStreamSocket tls(socket());
    tls.tlsImpl()->abort();
    HTTPClientSession::abort();
}

bool CLorvSslHTTPSClientSession::secure() const
{
    return true;
}

void CLorvSslHTTPSClientSession::setVerifier(std::shared_ptr<LorvSsl::CertVerifyContext> verifier)
{
    m_verifier = std::move(verifier);
}

void CLorvSslHTTPSClientSession::connect(const SocketAddress& address)
{
    if (!getProxyHost().empty())
    {
        StreamSocket tunnel(proxyConnect());
        // The name given is the server's, not the proxy's, and the settings are in place before
        // attachSocket hands the socket to the session.
        auto tls = CLorvSslStreamSocket::attach(tunnel, getHost(), m_context);
        tls.setVerify(m_verify);
        tls.setVerifier(m_verifier);
        attachSocket(tls);
        return;
    }
    CLorvSslStreamSocket tls(socket());
    tls.setPeerHostName(getHost());
    tls.setVerify(m_verify);
    tls.setVerifier(m_verifier);
    HTTPSession::connect(address);
}

std::string CLorvSslHTTPSClientSession::proxyRequestPrefix() const
{
    return std::string();
}

void CLorvSslHTTPSClientSession::proxyAuthenticate(HTTPRequest&) {}

}  // namespace Poco::Net
