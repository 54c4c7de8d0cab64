/*
 * Carries the bytes of HTTP requests and responses over one TCP socket, either as they are or
 * through a TLS session laid on top. Write gathers data in a buffer that Flush empties through the
 * virtual Send, which in the TLS class first finishes a pending handshake and encrypts. Reads go
 * through ReceiveWait or Receive down to PlainReceive. The destination is stored at connect time,
 * so Reconnect can open it again after a close. TLS settings and the verifier are read when a
 * session is created, so they must be set before TLS starts.
 */
#include "infrastructure/net/Transport.h"

#include "infrastructure/net/HttpResult.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Sockets.h"
#include "infrastructure/platform/Strings.h"

#include <stdlib.h>
#include <string.h>

namespace
{
constexpr size_t kTlsPiece = 2048;
constexpr int32_t kTls12Only = TLS_FLAG_TLS12;

// A scratch buffer per call, as the TLS paths move ciphertext in pieces.
struct Scratch
{
    // Null when malloc fails, so users test it first. A Scratch must not be copied, as both copies
    // would free the same block.
    unsigned char* data = static_cast<unsigned char*>(malloc(kTlsPiece));
    ~Scratch() { free(data); }
};
}  // namespace

CTransport::CTransport()
    : m_pending(0),
      m_socket(-1),
      m_ioFlags(0),
      m_timeoutMs(0),
      m_writeBuffer{},
      m_port(0),
      m_peerAddress(nullptr)
{
}

CTransport::~CTransport()
{
    if (m_socket != -1)
        PlatformSocketClose(m_socket);
    PlatformAddressFree(m_peerAddress);
}

// Goes through the virtual ConnectVia, so on a TLS transport this also starts TLS when the mode is
// 1.
int CTransport::Connect(const char* host, int32_t port, int32_t flags, int32_t timeoutSeconds)
{
    return ConnectVia(host, port, flags, timeoutSeconds, nullptr);
}

// Tries the resolved addresses in order and keeps the first that accepts. The time-out applies to
// each address, so three silent addresses at 5000 ms can take about 15 seconds. m_port is used for
// a connect address and for the host alike.
int CTransport::Open()
{
    char name[256];
    SafeStrCopy(name, sizeof(name), m_connectAddress.empty() ? m_host.c_str() : m_connectAddress.c_str());
    PlatformAddress* list =
        PlatformAddressResolve(name, static_cast<uint32_t>(m_port), PLATFORM_RESOLVE_STREAM);
    if (!list)
        return HTTP_E_HOST_NOT_FOUND;
    for (PlatformAddress* address = list; address; address = address->next)
    {
        const int64_t socket = PlatformSocketCreateFor(address);
        if (socket == -1)
            continue;
        if (PlatformSocketConnectTimeout(socket, address, m_timeoutMs) == 0)
        {
            // Only this one record is kept: copy it without the rest of the list.
            PlatformAddress* next = address->next;
            address->next = nullptr;
            m_peerAddress = PlatformAddressCopy(address);
            // Relinked so that freeing the list also reaches the records behind this one.
            address->next = next;
            PlatformAddressFree(list);
            m_socket = socket;
            PlatformSocketSetIntOption(socket, PLATFORM_OPTION_NO_DELAY, 1);
            return HTTP_OK;
        }
        PlatformSocketClose(socket);
    }
    PlatformAddressFree(list);
    return HTTP_E_CONNECT_FAILED;
}

// Stores the destination first, because Open and a later Reconnect read it from the members alone.
// Call it on a closed transport: Open replaces m_socket without closing an earlier one.
int CTransport::ConnectVia(const char* host, int32_t port, int32_t flags, int32_t timeoutSeconds,
                           const char* connectAddress)
{
    // Both names are cleared before the arguments are copied, so host and connectAddress must not
    // point into these strings, as HostName().c_str() would.
    m_host.clear();
    m_connectAddress.clear();
    if (!host)
        return HTTP_E_HOST_NOT_FOUND;
    m_host = host;
    if (connectAddress)
        m_connectAddress = connectAddress;
    m_port = port;
    m_ioFlags = flags;
    m_timeoutMs = timeoutSeconds * 1000;
    m_pending = 0;
    PlatformAddressFree(m_peerAddress);
    m_peerAddress = nullptr;
    return Open();
}

// Host, port and time-out survive for Reconnect, while unsent buffered bytes are dropped so that
// they cannot leak into the next connection. A second call returns early and changes nothing.
void CTransport::Close()
{
    if (m_socket == -1)
        return;
    PlatformAddressFree(m_peerAddress);
    m_peerAddress = nullptr;
    PlatformSocketClose(m_socket);
    m_pending = 0;
    m_socket = -1;
}

int CTransport::Reconnect()
{
    if (m_socket != -1)
        return HTTP_OK;
    PlatformAddressFree(m_peerAddress);
    m_peerAddress = nullptr;
    return Open();
}

int64_t CTransport::PlainSend(const void* data, size_t length)
{
    if (m_socket == -1)
        return -1;
    if (PlatformSocketSendAllTimeout(m_socket, data, length, static_cast<uint32_t>(m_ioFlags), m_timeoutMs) ==
        -1)
    {
        // The qualified call bypasses the TLS override, so m_session stays valid for the TLS
        // method that called; CTransportSSL::Send frees it afterwards with its own Close.
        CTransport::Close();
        return -1;
    }
    return static_cast<int64_t>(length);
}

int64_t CTransport::Send(const void* data, size_t length)
{
    return PlainSend(data, length);
}

// Shared by plain reads and by the TLS paths, which fetch ciphertext with it. *count is above 0
// exactly when HTTP_OK is returned.
int CTransport::PlainReceive(void* buffer, size_t size, size_t* count, bool wait)
{
    *count = 0;
    if (m_socket == -1)
        return HTTP_E_CONNECTION_BROKEN;
    int64_t received;
    if (wait)
        received =
            PlatformSocketRecvTimeout(m_socket, buffer, size, static_cast<uint32_t>(m_ioFlags), m_timeoutMs);
    else
    {
        received = PlatformSocketRecv(m_socket, buffer, size, static_cast<uint32_t>(m_ioFlags));
        // Having nothing to read yet is no failure, so the socket stays open. The last error must
        // be read before another platform call can replace it.
        if (received == -1 && PlatformGetLastError() == PLATFORM_E_WOULD_BLOCK)
            return HTTP_E_NO_DATA_YET;
    }
    if (received == -1)
    {
        // Virtual on purpose of the caller's state: on a TLS transport it also frees m_session, so
        // a TLS caller must not touch the session after a failed read.
        Close();
        return HTTP_E_CONNECTION_BROKEN;
    }
    if (received == 0)
    {
        // Zero bytes mean that the peer ended its side of the stream in an orderly way.
        Close();
        return HTTP_E_END_OF_BODY;
    }
    *count = static_cast<size_t>(received);
    return HTTP_OK;
}

int CTransport::ReceiveWait(void* buffer, size_t size, size_t* count)
{
    return PlainReceive(buffer, size, count, true);
}

int CTransport::Receive(void* buffer, size_t size, size_t* count)
{
    return PlainReceive(buffer, size, count, false);
}

// Sends only when bytes are left over for a full buffer. With 4000 bytes pending, 96 more just
// fill it and nothing is sent; 200 more copy 96, send 4096 and leave 104 pending. A request is
// therefore complete on the wire only after Flush.
int64_t CTransport::Write(const void* data, size_t length)
{
    if (length == 0)
        return 0;
    if (m_pending + length <= kWriteBufferSize)
    {
        memcpy(m_writeBuffer + m_pending, data, length);
        m_pending += length;
        return static_cast<int64_t>(length);
    }
    const unsigned char* next = static_cast<const unsigned char*>(data);
    size_t remaining = length;
    while (remaining > 0)
    {
        if (m_pending == kWriteBufferSize)
        {
            const int64_t sent = Send(m_writeBuffer, kWriteBufferSize);
            if (sent < 0)
                return sent;
            m_pending = 0;
        }
        const size_t piece =
            remaining < kWriteBufferSize - m_pending ? remaining : kWriteBufferSize - m_pending;
        memcpy(m_writeBuffer + m_pending, next, piece);
        m_pending += piece;
        next += piece;
        remaining -= piece;
    }
    return static_cast<int64_t>(length);
}

// A result of -2 still empties the buffer, so data meant for a rejected peer is not sent by a
// later Flush.
int64_t CTransport::Flush()
{
    if (m_pending == 0)
        return 0;
    const int64_t sent = Send(m_writeBuffer, m_pending);
    if (sent == -1)
        return -1;
    m_pending = 0;
    return sent == -2 ? -2 : 0;
}

// The outputs are filled in even when the result is false, so callers must test the result before
// using them.
bool CTransport::GetPeerAddress(char* text, size_t size, uint16_t* port, int32_t* family) const
{
    const int32_t kind = PlatformAddressFamily(m_peerAddress);
    if (family)
        *family = kind;
    uint16_t value = 0;
    const bool written = PlatformAddressToText(m_peerAddress, text, size, &value) != nullptr;
    if (port)
        *port = value;
    return written && kind != -1;
}

CTransportSSL::CTransportSSL()
    : m_tlsMode(0),
      m_session(nullptr),
      m_tlsFlags(kTls12Only),
      m_context(nullptr),
      m_verifier{nullptr, nullptr}
{
}

// The base destructor runs after this one and closes the socket.
CTransportSSL::~CTransportSSL()
{
    TlsContextFree(m_context);
    TlsSessionFree(m_session);
}

// A successful return with TLS on means only that the session exists and its handshake was
// started. The exchange with the peer happens in the first Send or an explicit Handshake, so a
// rejected certificate shows up there.
int CTransportSSL::ConnectVia(const char* host, int32_t port, int32_t flags, int32_t timeoutSeconds,
                              const char* connectAddress)
{
    const int code = CTransport::ConnectVia(host, port, flags, timeoutSeconds, connectAddress);
    if (code == HTTP_OK && m_tlsMode == 1 && StartTls() != HTTP_OK)
        return HTTP_E_CONNECT_FAILED;
    return code;
}

// The session belongs to one socket and goes with it; the context stays for the next StartTls.
void CTransportSSL::Close()
{
    TlsSessionFree(m_session);
    m_session = nullptr;
    CTransport::Close();
}

int CTransportSSL::Reconnect()
{
    // Must be sampled before the base call opens the socket. A connection that was still open
    // keeps its running session, and only a fresh socket gets a new one.
    const bool wasClosed = m_socket == -1;
    const int code = CTransport::Reconnect();
    if (code == HTTP_OK && wasClosed && m_tlsMode == 1)
        return StartTls();
    return code;
}

// Replaces any session with a new one for the current socket. It needs the peer address that Open
// stored, and it leaves the handshake's first bytes for Handshake to send.
int CTransportSSL::StartTls()
{
    TlsSessionFree(m_session);
    m_session = nullptr;
    if (!TlsIsInitialized())
        TlsInitializeDefault();
    // Taken from the host and not from the connect address: through a proxy the TLS peer is still
    // the host behind the tunnel.
    const char* serverName = m_host.empty() ? nullptr : m_host.c_str();
    if (!m_peerAddress)
        return HTTP_E_CONNECT_FAILED;
    // Without a verifier of the caller's own the TLS session checks the chain
    // against the trust store and the server name this connection asked for.
    TlsVerifyHook hook = m_verifier.callback;
    void* hookContext = m_verifier.context;
    int code;
    int detail = 0;
    // With a context from SetTlsSettings neither the peer address nor the session cache flag is
    // passed; without one both are.
    if (m_context)
        code = TlsSessionCreate(serverName, nullptr, m_context, nullptr, static_cast<uint32_t>(m_tlsFlags),
                                hook, hookContext, &m_session, &detail);
    else
        code = TlsSessionCreate(serverName, m_peerAddress, nullptr, nullptr,
                                static_cast<uint32_t>(m_tlsFlags) | TLS_FLAG_SESSION_CACHE, hook, hookContext,
                                &m_session, &detail);
    if (code != TLS_OK)
    {
        m_session = nullptr;
        return HTTP_E_CONNECT_FAILED;
    }
    if (TlsStartHandshake(m_session) != TLS_OK)
        return HTTP_E_CONNECT_FAILED;
    return HTTP_OK;
}

// Takes 0 or 1: the send and receive methods treat any non-zero mode as TLS, but only 1 creates a
// session. A real change discards buffered bytes, so call Flush first, for example after a CONNECT
// request to a proxy.
int CTransportSSL::SetTlsMode(int32_t mode)
{
    if (mode == m_tlsMode)
        return HTTP_OK;
    m_tlsMode = mode;
    m_pending = 0;
    if (mode == 1)
    {
        if (m_socket != -1)
            return StartTls();
        return HTTP_OK;
    }
    TlsSessionFree(m_session);
    m_session = nullptr;
    return HTTP_OK;
}

// Builds the new context before releasing the old one, so a failure leaves the earlier settings in
// force. A session that already runs is not rebuilt; the new settings count from the next
// StartTls.
int CTransportSSL::SetTlsSettings(const _HTTP_TLS_SETTINGS_A* settings)
{
    if (!settings)
        return TLS_E_INVALID_ARGUMENT;
    if (!TlsIsInitialized())
        TlsInitializeDefault();
    TlsContext* context = nullptr;
    int code;
    int32_t flags;
    if (settings->protocol)
    {
        if (settings->certificate && settings->certificateLength != 0)
            code = TlsContextCreateFromTextWithCertificate(
                settings->certificate, settings->certificateLength, settings->certificateKind, nullptr, 0,
                TLS_KEY_NONE, nullptr, settings->protocol, 0, &context);
        else
            code = TlsContextCreateFromText(settings->protocol, 0, &context);
        // The protocol text decides the versions here, so the TLS 1.2 flag of the other branch is
        // not added.
        flags = 0;
    }
    else
    {
        code = TlsContextCreate(settings->certificate, settings->certificateLength, settings->certificateKind,
                                nullptr, 0, TLS_KEY_NONE, nullptr, nullptr, kTls12Only, &context);
        flags = kTls12Only;
    }
    if (code != TLS_OK)
        return code;
    TlsContextFree(m_context);
    m_context = context;
    m_tlsFlags = flags;
    return TLS_OK;
}

// Alternates between sending what the session has queued and feeding it what the peer answers,
// until the session reports the handshake as finished.
int CTransportSSL::Handshake()
{
    if (!m_session || m_socket == -1)
        return 0;
    Scratch scratch;
    if (!scratch.data)
        return 0;
    while (TlsHandshakeInProgress(m_session))
    {
        // Everything queued must go out before the read below, or both sides would wait for each
        // other.
        while (TlsHasOutgoing(m_session) > 0)
        {
            size_t length = kTlsPiece;
            if (TlsReadOutgoing(m_session, scratch.data, &length) != TLS_OK || length == 0)
                return 0;
            if (PlainSend(scratch.data, length) < 0)
                return 0;
        }
        if (!TlsHandshakeInProgress(m_session))
            break;
        size_t received = 0;
        // The qualified call reads raw bytes from the socket. The override would go to TlsReceive,
        // which waits for plaintext that cannot exist yet.
        if (CTransport::ReceiveWait(scratch.data, kTlsPiece, &received) != HTTP_OK)
            return 0;
        const int fed = TlsWriteIncoming(m_session, scratch.data, received);
        if (fed == TLS_E_CERTIFICATE)
            return -1;
        // A handshake message may be split over several reads, so a request for more data just
        // continues the loop.
        if (fed != TLS_OK && fed != TLS_E_NEED_MORE_DATA)
            return 0;
    }
    // The last flight (client Finished) may still wait to be sent.
    while (TlsHasOutgoing(m_session) > 0)
    {
        size_t length = kTlsPiece;
        if (TlsReadOutgoing(m_session, scratch.data, &length) != TLS_OK || length == 0)
            return 0;
        if (PlainSend(scratch.data, length) < 0)
            return 0;
    }
    return 1;
}

// Returns the plaintext length on success, not the number of encrypted bytes, which is larger.
int64_t CTransportSSL::Send(const void* data, size_t length)
{
    if (m_tlsMode == 0)
        return PlainSend(data, length);
    if (!m_session)
        return -1;
    if (TlsHandshakeInProgress(m_session))
    {
        const int shaken = Handshake();
        if (shaken == -1)
            return -2;
        if (shaken == 0)
            return -1;
    }
    if (TlsWritePlaintext(m_session, data, length) != TLS_OK)
        return -1;
    Scratch scratch;
    if (!scratch.data)
        return -1;
    // One write may yield more ciphertext than a scratch buffer holds, so it is drained in pieces
    // of up to 2048 bytes.
    while (TlsHasOutgoing(m_session) > 0)
    {
        size_t piece = kTlsPiece;
        if (TlsReadOutgoing(m_session, scratch.data, &piece) != TLS_OK || piece == 0)
            return -1;
        if (PlainSend(scratch.data, piece) < 0)
        {
            Close();
            return -1;
        }
    }
    return static_cast<int64_t>(length);
}

// Serves decrypted data already held by the session before it touches the socket, so a small
// buffer can empty a large record over several calls. Data that came ahead of a close-notify is
// likewise delivered before the end is reported.
int CTransportSSL::TlsReceive(void* buffer, size_t size, size_t* count, bool wait)
{
    *count = 0;
    if (!m_session)
        return HTTP_E_CONNECTION_BROKEN;
    // Records without application data (session tickets, a close-notify) may
    // arrive alone: read on until plaintext is there, the peer closes or, when
    // not waiting, nothing more is available.
    while (TlsPendingPlaintext(m_session) == 0)
    {
        if (TlsPeerClosed(m_session))
        {
            Close();
            return HTTP_E_END_OF_BODY;
        }
        Scratch scratch;
        if (!scratch.data)
            return HTTP_E_OUT_OF_MEMORY;
        int fed;
        size_t raw = 0;
        // A record can be longer than one piece. One of 5000 bytes needs at least three reads
        // (2048, 2048, 904), and the session asks for more until it is whole. Without waiting, the
        // loop may leave halfway with HTTP_E_NO_DATA_YET; the session lives on and a later call
        // continues.
        do
        {
            raw = 0;
            const int code = PlainReceive(scratch.data, kTlsPiece, &raw, wait);
            if (code != HTTP_OK)
                return code == HTTP_E_END_OF_BODY || code == HTTP_E_NO_DATA_YET ? code
                                                                                : HTTP_E_CONNECTION_BROKEN;
            fed = TlsWriteIncoming(m_session, scratch.data, raw);
        } while (fed == TLS_E_NEED_MORE_DATA);
        if (fed != TLS_OK || raw == 0)
        {
            Close();
            return HTTP_E_CONNECTION_BROKEN;
        }
    }
    size_t length = size;
    // An empty result counts as a failure, so HTTP_OK comes with at least one byte.
    if (TlsReadPlaintext(m_session, buffer, &length) != TLS_OK || length == 0)
    {
        Close();
        return HTTP_E_CONNECTION_BROKEN;
    }
    *count = length;
    return HTTP_OK;
}

int CTransportSSL::ReceiveWait(void* buffer, size_t size, size_t* count)
{
    if (m_tlsMode == 0)
        return CTransport::ReceiveWait(buffer, size, count);
    return TlsReceive(buffer, size, count, true);
}

int CTransportSSL::Receive(void* buffer, size_t size, size_t* count)
{
    if (m_tlsMode == 0)
        return CTransport::Receive(buffer, size, count);
    return TlsReceive(buffer, size, count, false);
}
