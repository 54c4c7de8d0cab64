#pragma once

#include <Poco/Net/StreamSocketImpl.h>

#include "pki/tls/LorvSslSocketImpl.h"

namespace Poco::Net
{

/// A POCO stream socket whose connect, send, receive and close go through a
/// TLS socket core. The descriptor of the plain socket is mirrored while it
/// is connected, so that POCO's polling, options and addresses work on it.
class CLorvSslStreamSocketImpl final : public StreamSocketImpl
{
public:
    CLorvSslStreamSocketImpl(Poco::AutoPtr<StreamSocketImpl> socket, Poco::AutoPtr<CLorvSslContext> context);
    ~CLorvSslStreamSocketImpl() override;

    void connect(const SocketAddress& address) override;
    void connect(const SocketAddress& address, const Poco::Timespan& timeout) override;
    void connectNB(const SocketAddress& address) override;
    void close() override;
    void shutdownReceive() override;
    void shutdownSend() override;
    void shutdown() override;
    int sendBytes(const void* buffer, int length, int flags = 0) override;
    int receiveBytes(void* buffer, int length, int flags = 0) override;
    int available() override;
    bool secure() const override;

    void abort();
    void initClient();
    CLorvSslSocketImpl& core() { return m_core; }
    /// Takes the plain socket's descriptor as this socket's.
    void mirrorDescriptor();

private:
    CLorvSslSocketImpl m_core;
};

}  // namespace Poco::Net
