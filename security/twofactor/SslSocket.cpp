/*
 * Puts a TLS client session between Thrift and a plain TCP socket. The session does no network
 * input or output itself: this code moves encrypted bytes between it and TSocket, and plaintext
 * between it and the caller. open connects and only starts the handshake; the first write carries
 * it through, so a connection has to be written to before it is read. The factories count their
 * users under a mutex and initialise and shut down the TLS library around them, so a factory must
 * outlive its sockets.
 */
#include "security/twofactor/SslSocket.h"

#include <array>
#include <mutex>

#include "infrastructure/net/TlsVerifier.h"

namespace zelkorsdk::internal::services
{
namespace
{
// Size of the buffers for encrypted bytes and the most plaintext that goes into the session at a
// time.
constexpr size_t kPiece = 2048;
// A service that stops answering must not hold the caller's thread for ever.
constexpr int kTimeoutMs = 30000;
// TLS 1.0 to 1.3; SSL 2 and 3 refused.
constexpr uint32_t kProtocols = TLS_FLAG_TLS10 | TLS_FLAG_TLS11 | TLS_FLAG_TLS12 | TLS_FLAG_TLS13;

std::mutex g_factoryMutex;
int g_factoryUsers = 0;
bool g_factoriesInitialised = false;
}  // namespace

TSSLSocket::TSSLSocket(const std::string& host, int port) : TVirtualTransport(host, port), m_host(host) {}

TSSLSocket::~TSSLSocket()
{
    close();
}

// Plaintext that is already decrypted has left the TCP socket, so asking the socket alone could
// miss data that is ready.
bool TSSLSocket::peek()
{
    if (!m_session)
        return false;
    return TlsPendingPlaintext(m_session) > 0 || TSocket::peek();
}

void TSSLSocket::open()
{
    using apache::thrift::transport::TTransportException;
    if (m_session)
        throw TTransportException(TTransportException::BAD_ARGS);
    TSocket::open();
    int detail = 0;
    // The host name is the verifier's context: it must outlive the session,
    // and the member does.
    if (TlsSessionCreate(m_host.c_str(), nullptr, nullptr, nullptr, kProtocols, TlsDefaultVerify,
                         const_cast<char*>(m_host.c_str()), &m_session, &detail) != TLS_OK)
    {
        m_session = nullptr;
        throw TSSLException("InitSslClient");
    }
    if (TlsStartHandshake(m_session) != TLS_OK)
    {
        TlsSessionFree(m_session);
        m_session = nullptr;
        throw TSSLException("InitSslClient");
    }
}

// May be called repeatedly: the session pointer is cleared once freed, and the destructor calls
// this again.
void TSSLSocket::close()
{
    if (m_session)
    {
        TlsSessionFree(m_session);
        m_session = nullptr;
    }
    TSocket::close();
}

// Sends everything the session has queued for the peer. A zero length while output is still
// announced counts as failure, since the loop would otherwise never end. Socket errors are thrown,
// not returned.
bool TSSLSocket::DrainOutgoing()
{
    std::array<uint8_t, kPiece> chunk{};
    while (TlsHasOutgoing(m_session) > 0)
    {
        size_t length = chunk.size();
        if (TlsReadOutgoing(m_session, chunk.data(), &length) != TLS_OK || length == 0)
            return false;
        TSocket::write(chunk.data(), static_cast<uint32_t>(length));
    }
    return true;
}

// Alternates between sending what the session has queued and feeding it what the peer answers,
// until the handshake is over. Returns false when the peer closes or the session rejects the
// bytes; an incomplete record just leads to another read. Once the handshake is done it returns
// true at once, so write can call it for every piece. Output still queued at the end is sent by
// write's own DrainOutgoing.
bool TSSLSocket::PumpHandshake()
{
    std::array<uint8_t, kPiece> chunk{};
    while (TlsHandshakeInProgress(m_session))
    {
        if (!DrainOutgoing())
            return false;
        // Sending may have been the last step; reading now would wait for bytes the peer has no
        // reason to send.
        if (!TlsHandshakeInProgress(m_session))
            break;
        const uint32_t received = TSocket::read(chunk.data(), static_cast<uint32_t>(chunk.size()));
        if (received == 0)
            return false;
        const int fed = TlsWriteIncoming(m_session, chunk.data(), received);
        if (fed != TLS_OK && fed != TLS_E_NEED_MORE_DATA)
            return false;
    }
    return true;
}

// Sends the buffer in pieces, 5000 bytes as 2048, 2048 and 904, each encrypted and drained before
// the next. Failures of the session and of the socket both surface as TSSLException("SendSsl");
// earlier pieces may have gone out by then, and how many is not reported.
void TSSLSocket::write(const uint8_t* buffer, uint32_t length)
{
    uint32_t sent = 0;
    while (sent < length)
    {
        const uint32_t piece = std::min<uint32_t>(length - sent, static_cast<uint32_t>(kPiece));
        try
        {
            if (!m_session || !PumpHandshake() ||
                TlsWritePlaintext(m_session, buffer + sent, piece) != TLS_OK || !DrainOutgoing())
                throw TSSLException("SendSsl");
        }
        catch (const TSSLException&)
        {
            throw;
        }
        catch (const apache::thrift::transport::TTransportException&)
        {
            throw TSSLException("SendSsl");
        }
        sent += piece;
    }
}

// Returns at least one byte and at most `length`, so a caller may need several calls. The end of
// the connection is an exception, never a result of 0.
uint32_t TSSLSocket::read(uint8_t* buffer, uint32_t length)
{
    if (!m_session)
        throw TSSLException("ReceiveSSL");
    std::array<uint8_t, kPiece> chunk{};
    // Records without application data (a TLS 1.3 session ticket) may come
    // alone: read on until plaintext is there or the peer stops.
    while (TlsPendingPlaintext(m_session) == 0)
    {
        int fed = TLS_OK;
        uint32_t received = 0;
        try
        {
            do
            {
                received = TSocket::read(chunk.data(), static_cast<uint32_t>(chunk.size()));
                if (received == 0)
                    break;
                fed = TlsWriteIncoming(m_session, chunk.data(), received);
            } while (fed == TLS_E_NEED_MORE_DATA);
        }
        catch (const apache::thrift::transport::TTransportException&)
        {
            throw TSSLException("ReceiveSSL");
        }
        // Plaintext that arrived together with the peer's close is still delivered; the error is
        // raised only when nothing is left to hand out.
        if (received == 0 || fed != TLS_OK || TlsPeerClosed(m_session))
            if (TlsPendingPlaintext(m_session) == 0)
                throw TSSLException("ReceiveSSL");
    }
    size_t count = length;
    if (TlsReadPlaintext(m_session, buffer, &count) != TLS_OK || count == 0)
        throw TSSLException("ReceiveSSL");
    return static_cast<uint32_t>(count);
}

// Only the first factory initialises the library, and only if nobody else has. When that fails,
// the count is still 0, so the next factory tries again.
TSSLSocketFactory::TSSLSocketFactory()
{
    std::lock_guard lock(g_factoryMutex);
    if (g_factoryUsers == 0 && !TlsIsInitialized())
    {
        if (TlsInitializeDefault() != TLS_OK)
            throw apache::thrift::transport::TTransportException(
                apache::thrift::transport::TTransportException::INTERNAL_ERROR,
                "SSL Global Initialization() failed, ");
        g_factoriesInitialised = true;
    }
    ++g_factoryUsers;
}

TSSLSocketFactory::~TSSLSocketFactory()
{
    std::lock_guard lock(g_factoryMutex);
    // A library that was already initialised when the first factory came is left running; only an
    // initialisation made here is undone.
    if (--g_factoryUsers == 0 && g_factoriesInitialised)
    {
        TlsShutdown();
        g_factoriesInitialised = false;
    }
}

std::shared_ptr<TSSLSocket> TSSLSocketFactory::createSocket(const std::string& host, int port)
{
    return std::make_shared<TSSLSocket>(host, port);
}
}  // namespace zelkorsdk::internal::services
