#include "pki/tls/LorvSslStreamSocket.h"

#include <Poco/Exception.h>

namespace Poco::Net
{
namespace
{

SocketImpl* Checked(SocketImpl* implementation)
{
    if (dynamic_cast<CLorvSslStreamSocketImpl*>(implementation) == nullptr)
    {
        throw Poco::InvalidArgumentException("Cannot assign incompatible socket");
    }
    return implementation;
}

}  // namespace

CLorvSslStreamSocket::CLorvSslStreamSocket(Poco::AutoPtr<CLorvSslContext> context)
    : StreamSocket(
          new CLorvSslStreamSocketImpl(Poco::AutoPtr<StreamSocketImpl>(new StreamSocketImpl), context))
{
}

CLorvSslStreamSocket::CLorvSslStreamSocket(const Socket& socket) : CLorvSslStreamSocket(socket.impl()) {}

// The base adopts one reference: take one for this socket, the caller keeps
// its own.
CLorvSslStreamSocket::CLorvSslStreamSocket(SocketImpl* implementation)
    : StreamSocket((Checked(implementation)->duplicate(), implementation))
{
}

CLorvSslStreamSocket CLorvSslStreamSocket::attach(const StreamSocket& socket, const std::string& peerHostName,
                                                  Poco::AutoPtr<CLorvSslContext> context)
{
    auto* plain = static_cast<StreamSocketImpl*>(socket.impl());
    auto* implementation =
        new CLorvSslStreamSocketImpl(Poco::AutoPtr<StreamSocketImpl>(plain, true), std::move(context));
    CLorvSslStreamSocket attached(implementation);
    implementation->release();
    implementation->mirrorDescriptor();
    implementation->core().setPeerHostName(peerHostName);
    implementation->initClient();
    return attached;
}

CLorvSslStreamSocketImpl* CLorvSslStreamSocket::tlsImpl() const
{
    return static_cast<CLorvSslStreamSocketImpl*>(impl());
}

void CLorvSslStreamSocket::setPeerHostName(const std::string& name)
{
    tlsImpl()->core().setPeerHostName(name);
}

void CLorvSslStreamSocket::setVerify(bool verify)
{
    tlsImpl()->core().setVerify(verify);
}

void CLorvSslStreamSocket::setVerifier(std::shared_ptr<LorvSsl::CertVerifyContext> verifier)
{
    tlsImpl()->core().setVerifier(std::move(verifier));
}

}  // namespace Poco::Net
