/*
 * Layers TLS over a plain socket: application data goes through the provider's session, and the
 * encrypted bytes move through m_Socket. A connect call opens the socket and creates the session,
 * but the handshake waits for completeHandshake, which sendBytes and receiveBytes call before they
 * move data. shutdown releases the session, and a new connect drops the old one first. Failed
 * steps usually end in throwError, which closes the socket and throws with the addresses and the
 * latest log lines.
 */
#include "pki/tls/LorvSslSocketImpl.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "pki/tls/LorvSSLErrors.h"
#include "pki/tls/LorvSslException.h"

namespace Poco::Net
{
namespace
{

constexpr int kRenegotiate = 1;
constexpr int kPeerClosed = 206;
// Marks an incomplete message, not a failure: the receive loops read more from the socket and feed
// it to the session.
constexpr int kNeedMoreData = 209;
constexpr std::size_t kReceiveChunk = 16384;
constexpr std::size_t kSendChunk = 1000;
constexpr std::size_t kLogLines = 15;

void Require(bool condition, const char* text)
{
    if (!condition)
    {
        throw Poco::AssertionViolationException(text);
    }
}

std::string TlsText(int code)
{
    return Products::Common::Brix::SSLStream::LorvSSLErrorCategory().message(code);
}

/// printf-style formatting of a line whose arguments come in the module
/// calling convention's list (one 8-byte slot each): %s, %d, %i, %u, %x,
/// %X, %p, %c and %%, with an optional l, ll or z before the conversion.
std::string FormatLine(const char* format, __builtin_ms_va_list arguments)
{
    std::string line;
    auto* slot = reinterpret_cast<const std::uint64_t*>(arguments);
    for (const char* p = format; p != nullptr && *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            line += *p;
            continue;
        }
        ++p;
        // Length letters carry no information here, since an argument fills a whole slot whatever
        // its width.
        while (*p == 'l' || *p == 'z' || *p == 'h')
        {
            ++p;
        }
        char buffer[32];
        switch (*p)
        {
            case '%':
                line += '%';
                break;
            case 's':
            {
                const char* text = reinterpret_cast<const char*>(*slot++);
                line += text != nullptr ? text : "(null)";
                break;
            }
            case 'd':
            case 'i':
                std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(*slot++));
                line += buffer;
                break;
            case 'u':
                std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(*slot++));
                line += buffer;
                break;
            case 'x':
            case 'X':
            case 'p':
                std::snprintf(buffer, sizeof(buffer), *p == 'X' ? "%llX" : "%llx",
                              static_cast<unsigned long long>(*slot++));
                line += buffer;
                break;
            case 'c':
                line += static_cast<char>(*slot++);
                break;
            // A lone % ends the format; returning here keeps the loop's increment from stepping
            // past the terminator.
            case '\0':
                return line;
            default:
                line += '%';
                line += *p;
                break;
        }
    }
    return line;
}

}  // namespace

CLorvSslSocketImpl::CLorvSslSocketImpl(Poco::AutoPtr<StreamSocketImpl> socket,
                                       Poco::AutoPtr<CLorvSslContext> context)
    : m_Socket(std::move(socket)), m_Context(std::move(context))
{
    if (m_Socket.isNull())
    {
        throw Poco::NullPointerException("m_Socket");
    }
    if (m_Context.isNull())
    {
        throw Poco::NullPointerException("m_Context");
    }
}

CLorvSslSocketImpl::~CLorvSslSocketImpl()
{
    // close() can throw when the session's last bytes cannot be sent, and an exception leaving a
    // destructor would terminate the process.
    try
    {
        close();
    }
    catch (...)
    {
        // A destructor has no one to report a failed close to.
    }
}

// Creates the session but sends nothing on the socket. The socket must be open and the previous
// session gone, or the checks throw. The provider gets `this` and &m_log as raw pointers, so this
// object must outlive the session.
void CLorvSslSocketImpl::initClient()
{
    Require(m_TLSContext == nullptr, "m_TLSContext == nullptr");
    Require(m_Socket->initialized(), "m_Socket->initialized()");
    auto credential = m_Context->GetTlsInstance();
    auto [code, session] = credential->CreateClientContext(
        m_peerHostName.empty() ? nullptr : m_peerHostName.c_str(), 0, 0, &verifyCallback, this);
    if (code != 0 || session == nullptr)
    {
        const std::string text = TlsText(static_cast<int>(code));
        char message[512];
        std::snprintf(message, sizeof(message), "Cannot init as SSL client \" %s\"", text.c_str());
        throw LorvSsl::LorvSslException(message, static_cast<int>(code));
    }
    session->SetCallback(&m_log, reinterpret_cast<void*>(&logCallback));
    m_TLSContext = std::move(session);
    m_sessionOwner = std::move(credential);
    m_handshakePending = true;
}

// Lets one object connect again: a live session is ended and its socket closed before the next
// connect. Without a session the socket is left alone.
void CLorvSslSocketImpl::DropSessionForConnect()
{
    if (m_TLSContext != nullptr)
    {
        shutdown();
        m_Socket->close();
    }
    Require(m_TLSContext == nullptr, "m_TLSContext == nullptr");
}

void CLorvSslSocketImpl::connect(const SocketAddress& address)
{
    DropSessionForConnect();
    m_Socket->connect(address);
    initClient();
}

void CLorvSslSocketImpl::connect(const SocketAddress& address, const Poco::Timespan& timeout)
{
    DropSessionForConnect();
    m_Socket->connect(address, timeout);
    initClient();
}

void CLorvSslSocketImpl::connectNB(const SocketAddress& address)
{
    DropSessionForConnect();
    m_Socket->connectNB(address);
    initClient();
}

// Runs a pending handshake by alternating sends and receives until the session reports it
// finished, and returns at once if none is pending. A client starts by sending, usage 1 by
// receiving. If a step fails, m_handshakePending stays true.
void CLorvSslSocketImpl::completeHandshake()
{
    if (!m_handshakePending)
    {
        return;
    }
    Require(m_Socket->initialized(), "m_Socket->initialized()");
    Require(m_TLSContext != nullptr, "m_TLSContext != nullptr");
    if (const auto code = m_TLSContext->Start(); code != 0)
    {
        throwError({false, static_cast<int>(code)}, "completeHandshake.LorvSslStart");
    }
    bool receiving = m_Context->Usage() == 1;
    while (m_TLSContext->IsHandshakeInProgress())
    {
        if (receiving)
        {
            const auto result = RecvEncryptedData();
            if (result.socket && result.value == 0)
            {
                throwError({false, kPeerClosed}, "completeHandshake.RecvEncryptedData");
            }
            if (result.failed())
            {
                throwError(result, "completeHandshake.RecvEncryptedData");
            }
        }
        else if (const auto result = SendEncryptedData(); result.failed())
        {
            throwError(result, "completeHandshake.SendEncryptedData");
        }
        receiving = !receiving;
    }
    // A false flag means that the last step was a receive, or that a client's loop never ran, so
    // output may still be waiting in the session. After a last send it has been drained already.
    if (!receiving && m_TLSContext->GetPendingEncryptedSize() > 0)
    {
        if (const auto result = SendEncryptedData(); result.failed())
        {
            throwError(result, "completeHandshake.SendEncryptedData");
        }
    }
    m_handshakePending = false;
    if (m_peerHostName.empty())
    {
        m_peerHostName = m_Socket->peerAddress().host().toString();
    }
}

// Feeds the session from the socket until it returns a status other than 209. A closed peer gives
// {true, 0}; the first field tells socket results from TLS statuses.
CLorvSslSocketImpl::StepResult CLorvSslSocketImpl::RecvEncryptedData()
{
    char buffer[kReceiveChunk];
    for (;;)
    {
        const int read = m_Socket->receiveBytes(buffer, sizeof(buffer), 0);
        if (read == 0)
        {
            return {true, 0};
        }
        if (read < 0)
        {
            continue;
        }
        const auto code =
            static_cast<int>(m_TLSContext->WriteEncryptedData(buffer, static_cast<std::uint64_t>(read)));
        if (code != kNeedMoreData)
        {
            return {false, code};
        }
    }
}

// Drains the session's outgoing bytes to the socket, up to 1000 per round. It does not run the
// handshake itself, so completeHandshake and shutdown can both use it.
CLorvSslSocketImpl::StepResult CLorvSslSocketImpl::SendEncryptedData()
{
    char buffer[kSendChunk];
    while (m_TLSContext->GetPendingEncryptedSize() > 0)
    {
        std::uint64_t size = sizeof(buffer);
        if (const auto code = m_TLSContext->ReadEncryptedData(buffer, &size); code != 0)
        {
            return {false, static_cast<int>(code)};
        }
        // The socket may take less than offered: if 600 of 1000 bytes go out, the next write
        // starts at offset 600 with 400 left.
        for (std::uint64_t sent = 0; sent < size;)
        {
            const int written = m_Socket->sendBytes(buffer + sent, static_cast<int>(size - sent), 0);
            if (written < 0)
            {
                return {true, written};
            }
            sent += static_cast<std::uint64_t>(written);
        }
    }
    return {false, 0};
}

int CLorvSslSocketImpl::sendBytes(const void* buffer, int length, int flags)
{
    if (m_Socket->sockfd() == POCO_INVALID_SOCKET)
    {
        return length;
    }
    if (m_TLSContext == nullptr)
    {
        throw Poco::NullPointerException("m_TLSContext");
    }
    completeHandshake();
    if (const auto code = m_TLSContext->WriteDecryptedData(buffer, static_cast<std::uint64_t>(length));
        code != 0)
    {
        throwError({false, static_cast<int>(code)}, "sendBytes.LorvSslWriteDecryptedData");
    }
    char chunk[kSendChunk];
    while (m_TLSContext->GetPendingEncryptedSize() > 0)
    {
        std::uint64_t size = sizeof(chunk);
        if (const auto code = m_TLSContext->ReadEncryptedData(chunk, &size); code != 0)
        {
            throwError({false, static_cast<int>(code)}, "sendBytes.LorvSslReadEncryptedData");
        }
        if (size == 0)
        {
            break;
        }
        const int written = m_Socket->sendBytes(chunk, static_cast<int>(size), flags);
        if (written < 0)
        {
            return written;
        }
    }
    return length;
}

// Fills the buffer from decrypted data and reads the socket only while the session holds none.
// Bytes that do not fit stay in the session for the next call. A result of 0 means end of stream
// or a zero length.
int CLorvSslSocketImpl::receiveBytes(void* buffer, int length, int flags)
{
    Require(m_Socket->initialized(), "m_Socket->initialized()");
    Require(m_TLSContext != nullptr, "m_TLSContext != nullptr");
    completeHandshake();
    int lastFeed = 0;
    char chunk[kReceiveChunk];
    while (m_TLSContext->GetPendingDecryptedSize() == 0)
    {
        const int read = m_Socket->receiveBytes(chunk, sizeof(chunk), flags);
        if (read == 0)
        {
            // A close right after a complete message ends the loop and gives 0; after a partial
            // one (209) data is missing, so it is thrown.
            if (lastFeed != 0)
            {
                throwError({false, lastFeed}, "receiveBytes");
            }
            break;
        }
        if (read < 0)
        {
            throwError({false, lastFeed}, "receviceBytes");
        }
        lastFeed =
            static_cast<int>(m_TLSContext->WriteEncryptedData(chunk, static_cast<std::uint64_t>(read)));
        // Setting the flag makes completeHandshake call Start() again on the same session, before
        // the loop goes on looking for data.
        if (lastFeed == kRenegotiate)
        {
            m_handshakePending = true;
            completeHandshake();
        }
        else if (lastFeed != 0 && lastFeed != kNeedMoreData)
        {
            throwError({false, lastFeed}, "receiveBytes.LorvSslWriteEncryptedData");
        }
    }
    if (m_TLSContext->GetPendingDecryptedSize() == 0 || length == 0)
    {
        return 0;
    }
    int delivered = 0;
    auto* out = static_cast<char*>(buffer);
    while (delivered < length && m_TLSContext->GetPendingDecryptedSize() > 0)
    {
        // size goes in as the room left and comes back as the bytes delivered. With length 100 and
        // a first read of 60, the next call offers 40.
        std::uint64_t size = static_cast<std::uint64_t>(length - delivered);
        if (const auto code = m_TLSContext->ReadDecryptedData(out + delivered, &size); code != 0)
        {
            throwError({false, static_cast<int>(code)}, "receiveBytes.LorvSslReadDecryptedData");
        }
        delivered += static_cast<int>(size);
    }
    return delivered;
}

// Counts decrypted bytes held by the session. Encrypted data still in the socket is not included,
// so 0 does not mean that nothing has arrived.
int CLorvSslSocketImpl::available()
{
    Require(m_TLSContext != nullptr, "m_TLSContext != nullptr");
    return static_cast<int>(m_TLSContext->GetPendingDecryptedSize());
}

void CLorvSslSocketImpl::shutdown()
{
    if (m_TLSContext == nullptr)
    {
        return;
    }
    try
    {
        m_TLSContext->Shutdown();
        if (const auto result = SendEncryptedData(); result.failed())
        {
            // Released before the throw, so that a following close() or the destructor finds no
            // session and does not try the shutdown again.
            m_TLSContext.reset();
            m_sessionOwner.reset();
            throwError(result, "shutdown.SendEncryptedData");
        }
    }
    catch (const Poco::Net::InvalidSocketException&)
    {
        // The socket is gone already: nothing to flush the alert into.
    }
    m_TLSContext.reset();
    m_sessionOwner.reset();
}

void CLorvSslSocketImpl::close()
{
    shutdown();
    m_Socket->close();
}

// Shuts down the plain socket without a TLS alert; the session stays until close() releases it.
void CLorvSslSocketImpl::abort()
{
    m_Socket->shutdown();
}

void CLorvSslSocketImpl::throwError(StepResult result, const std::string& where)
{
    std::string peer;
    std::string local;
    // Addresses are only a help for the reader of the message: one that
    // cannot be had is left out.
    try
    {
        // Both addresses are read before the close below, after which the socket has none to give.
        peer = m_Socket->peerAddress().toString();
    }
    catch (const Poco::Exception&)
    {
    }
    try
    {
        local = m_Socket->address().toString();
    }
    catch (const Poco::Exception&)
    {
    }
    // This closes the plain socket but keeps the session, so a later shutdown() can meet a closed
    // socket, which its InvalidSocketException handler absorbs.
    m_Socket->close();
    std::ostringstream message;
    if (result.socket)
    {
        // The value is printed as unsigned hex, so -1 appears as ffffffff.
        message << "Socket error occurred in " << where << " (" << std::hex
                << static_cast<std::uint32_t>(result.value) << ").";
    }
    else
    {
        message << "LorvSSL error occurred in " << where << " (" << TlsText(result.value) << ").";
    }
    if (!local.empty())
    {
        message << "\n\tLocal: " << local;
    }
    if (!peer.empty())
    {
        message << "\n\tPeer: " << peer;
    }
    if (!m_log.lines.empty())
    {
        message << "\n\tTLS protocol:";
        for (const auto& line : m_log.lines)
        {
            message << "\n\t\t" << line;
        }
        m_log.lines.clear();
    }
    throw LorvSsl::LorvSslException(message.str(), result.socket ? 0 : result.value);
}

// The engine passes back the `this` pointer given in initClient. A verifier set by the owner
// replaces the built-in one. The status bits go to the shared context, where a later check by
// another socket overwrites them.
int CLorvSslSocketImpl::verifyCallback(const void* chain, std::uint32_t size, void* user, int)
{
    auto* self = static_cast<CLorvSslSocketImpl*>(user);
    if (self == nullptr)
    {
        return Brix::Pki::LVT_InvalidPointer;
    }
    if (!self->m_verify)
    {
        return Brix::Pki::LVT_Trusted;
    }
    std::uint32_t status = 0;
    const auto result = self->m_verifier != nullptr
                            ? self->m_verifier->Verify(chain, size, &status, self->m_peerHostName)
                            : self->m_builtInVerifier.Verify(chain, size, &status, self->m_peerHostName);
    self->m_Context->SetLastChainStatus(status);
    return result;
}

void CLorvSslSocketImpl::logCallback(void* user, const char* format, __builtin_ms_va_list arguments)
{
    auto* log = static_cast<LogState*>(user);
    if (log == nullptr)
    {
        return;
    }
    log->lines.push_back(FormatLine(format, arguments));
    // Keeps the latest 15 lines: the sixteenth pushes out the first.
    if (log->lines.size() > kLogLines)
    {
        log->lines.pop_front();
    }
}

}  // namespace Poco::Net
