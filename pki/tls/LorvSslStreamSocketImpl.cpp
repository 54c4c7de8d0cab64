#include "pki/tls/LorvSslStreamSocketImpl.h"

#include <Poco/Thread.h>

namespace Poco::Net
{

CLorvSslStreamSocketImpl::CLorvSslStreamSocketImpl(Poco::AutoPtr<StreamSocketImpl> socket,
                                                   Poco::AutoPtr<CLorvSslContext> context)
    : m_core(std::move(socket), std::move(context))
{
}

CLorvSslStreamSocketImpl::~CLorvSslStreamSocketImpl()
{
    // The core closes the plain socket; the mirror must not close it again.
    reset(POCO_INVALID_SOCKET);
}

void CLorvSslStreamSocketImpl::mirrorDescriptor()
{
    reset(m_core.socket()->sockfd());
}

void CLorvSslStreamSocketImpl::connect(const SocketAddress& address)
{
    m_core.connect(address);
    mirrorDescriptor();
}

void CLorvSslStreamSocketImpl::connect(const SocketAddress& address, const Poco::Timespan& timeout)
{
    m_core.connect(address, timeout);
    mirrorDescriptor();
}

void CLorvSslStreamSocketImpl::connectNB(const SocketAddress& address)
{
    m_core.connectNB(address);
    mirrorDescriptor();
}

void CLorvSslStreamSocketImpl::close()
{
    reset(POCO_INVALID_SOCKET);
    m_core.close();
}

void CLorvSslStreamSocketImpl::shutdownReceive() {}

void CLorvSslStreamSocketImpl::shutdownSend() {}

void CLorvSslStreamSocketImpl::shutdown()
{
    m_core.shutdown();
}

int CLorvSslStreamSocketImpl::sendBytes(const void* buffer, int length, int flags)
{
    if (length < 1)
    {
        return 0;
    }
    const bool blocking = getBlocking();
    const auto* bytes = static_cast<const char*>(buffer);
    int sent = 0;
    do
    {
        const int result = m_core.sendBytes(bytes + sent, length - sent, flags);
        if (result < 0)
        {
            return result;
        }
        sent += result;
        if (blocking && sent < length)
        {
            Poco::Thread::yield();
        }
    } while (blocking && sent < length);
    return sent;
}

int CLorvSslStreamSocketImpl::receiveBytes(void* buffer, int length, int flags)
{
    return m_core.receiveBytes(buffer, length, flags);
}

int CLorvSslStreamSocketImpl::available()
{
    return m_core.available();
}

bool CLorvSslStreamSocketImpl::secure() const
{
    return true;
}

void CLorvSslStreamSocketImpl::abort()
{
    reset(POCO_INVALID_SOCKET);
    m_core.abort();
}

void CLorvSslStreamSocketImpl::initClient()
{
    m_core.initClient();
}

}  // namespace Poco::Net
