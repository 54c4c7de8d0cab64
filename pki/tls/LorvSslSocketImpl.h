#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Timespan.h>

#include "kernel/interfaces/TlsModule.h"
#include "pki/tls/CertVerifyContext.h"
#include "pki/tls/LorvSslContext.h"
#include "pki/tls/UnixVerifyCert.h"

namespace Poco::Net
{

/// A TLS client session of the TLS provider on top of a plain TCP socket:
/// runs the handshake, encrypts on send, decrypts on receive, checks the
/// server's chain and turns every failure into one LorvSsl::LorvSslException
/// that names the step, the error, both addresses and the engine's last log
/// lines. One thread at a time.
class CLorvSslSocketImpl
{
public:
    CLorvSslSocketImpl(Poco::AutoPtr<StreamSocketImpl> socket, Poco::AutoPtr<CLorvSslContext> context);
    ~CLorvSslSocketImpl();
    CLorvSslSocketImpl(const CLorvSslSocketImpl&) = delete;
    CLorvSslSocketImpl& operator=(const CLorvSslSocketImpl&) = delete;

    void initClient();
    void connect(const SocketAddress& address);
    void connect(const SocketAddress& address, const Poco::Timespan& timeout);
    void connectNB(const SocketAddress& address);
    void completeHandshake();
    int sendBytes(const void* buffer, int length, int flags);
    int receiveBytes(void* buffer, int length, int flags);
    int available();
    /// Ends the TLS session (close-notify); the TCP connection stays.
    void shutdown();
    void close();
    /// Shuts the plain socket down both ways without TLS traffic.
    void abort();

    void setPeerHostName(const std::string& name) { m_peerHostName = name; }
    const std::string& getPeerHostName() const { return m_peerHostName; }
    void setVerify(bool verify) { m_verify = verify; }
    void setVerifier(std::shared_ptr<LorvSsl::CertVerifyContext> verifier)
    {
        m_verifier = std::move(verifier);
    }
    StreamSocketImpl* socket() { return m_Socket.get(); }

    static int __attribute__((ms_abi))
    verifyCallback(const void* chain, std::uint32_t size, void* user, int reserved);
    static void __attribute__((ms_abi))
    logCallback(void* user, const char* format, __builtin_ms_va_list arguments);

private:
    /// A step's result: a TLS status, or a socket return value.
    struct StepResult
    {
        bool socket = false;
        int value = 0;
        bool failed() const { return socket ? value < 0 : value != 0; }
    };

    StepResult RecvEncryptedData();
    StepResult SendEncryptedData();
    [[noreturn]] void throwError(StepResult result, const std::string& where);
    void DropSessionForConnect();

    Products::Common::TLS::IContextPtr m_TLSContext;
    Products::Common::TLS::ICredentialPtr m_sessionOwner;
    Poco::AutoPtr<StreamSocketImpl> m_Socket;
    Poco::AutoPtr<CLorvSslContext> m_Context;
    bool m_handshakePending = false;
    std::string m_peerHostName;
    bool m_verify = true;
    Brix::Common::Library::CertVerification::UnixVerifyCert m_builtInVerifier;
    std::shared_ptr<LorvSsl::CertVerifyContext> m_verifier;
    /// Handed to the engine with the log callback; the ring follows it.
    struct LogState
    {
        std::int32_t level = 15;
        std::deque<std::string> lines;
    } m_log;
};

}  // namespace Poco::Net
