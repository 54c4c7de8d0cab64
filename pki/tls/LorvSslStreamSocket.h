#pragma once

#include <memory>
#include <string>

#include <Poco/Net/StreamSocket.h>

#include "pki/tls/LorvSslStreamSocketImpl.h"

namespace Poco::Net
{

/// The POCO stream socket of a TLS socket implementation.
class CLorvSslStreamSocket : public StreamSocket
{
public:
    /// A new TLS socket over a new plain socket.
    explicit CLorvSslStreamSocket(Poco::AutoPtr<CLorvSslContext> context);
    /// Share the implementation of `socket` (or `implementation`); throw
    /// InvalidArgumentException "Cannot assign incompatible socket" for any
    /// other kind.
    explicit CLorvSslStreamSocket(const Socket& socket);
    explicit CLorvSslStreamSocket(SocketImpl* implementation);

    /// A TLS socket over an already connected plain socket, its session made
    /// for `peerHostName`.
    static CLorvSslStreamSocket attach(const StreamSocket& socket, const std::string& peerHostName,
                                       Poco::AutoPtr<CLorvSslContext> context);

    void setPeerHostName(const std::string& name);
    void setVerify(bool verify);
    void setVerifier(std::shared_ptr<LorvSsl::CertVerifyContext> verifier);

    CLorvSslStreamSocketImpl* tlsImpl() const;
};

}  // namespace Poco::Net
