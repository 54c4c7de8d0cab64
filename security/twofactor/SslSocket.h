#pragma once
// The two-factor client's TLS socket: Thrift's TCP socket carrying a TLS
// session of the platform TLS engine on memory buffers. The server's chain
// must lead to the trust store and be issued for the host the socket
// connects to. Failures raise TSSLException ("InitSslClient", "SendSsl",
// "ReceiveSSL").
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>
#include <thrift/transport/TVirtualTransport.h>

#include <memory>
#include <string>

#include "infrastructure/net/TlsEngine.h"

namespace zelkorsdk::internal::services
{
class TSSLException : public apache::thrift::transport::TTransportException
{
public:
    explicit TSSLException(const std::string& text)
        : TTransportException(INTERNAL_ERROR, text.empty() ? "TSSLException" : text)
    {
    }
};

class TSSLSocket
    : public apache::thrift::transport::TVirtualTransport<TSSLSocket, apache::thrift::transport::TSocket>
{
public:
    TSSLSocket(const std::string& host, int port);
    ~TSSLSocket() override;

    bool isOpen() const override { return m_session != nullptr; }
    bool peek() override;
    void open() override;
    void close() override;
    uint32_t read(uint8_t* buffer, uint32_t length);
    void write(const uint8_t* buffer, uint32_t length);
    void flush() override {}

private:
    bool PumpHandshake();
    bool DrainOutgoing();

    std::string m_host;
    TlsSession* m_session = nullptr;
};

/// Makes client TLS sockets. The factories of the process share one count of
/// users of the TLS engine: the first initialises it when nothing else has,
/// and the last shuts it down again only in that case.
class TSSLSocketFactory
{
public:
    TSSLSocketFactory();
    ~TSSLSocketFactory();
    TSSLSocketFactory(const TSSLSocketFactory&) = delete;
    TSSLSocketFactory& operator=(const TSSLSocketFactory&) = delete;

    std::shared_ptr<TSSLSocket> createSocket(const std::string& host, int port);
};
}  // namespace zelkorsdk::internal::services
