#pragma once
// The HTTP client's connection: a TCP client connection with a time-out, a
// 4096-byte write buffer and re-opening (CTransport), and a TLS session that
// is switched on and off per request (CTransportSSL), so that one connection
// can talk plainly to a proxy and then carry TLS through a tunnel.
#include "infrastructure/net/TlsEngine.h"

#include <stddef.h>
#include <stdint.h>

#include <string>

struct PlatformAddress;

/// Certificate verification handed unchanged to TLS session creation.
struct _HTTP_VERIFIER_A
{
    TlsVerifyHook callback;
    void* context;
};

/// Client TLS settings: a certificate (kind as the TLS engine numbers them)
/// and a protocol text (a TLS policy name) or null.
struct _HTTP_TLS_SETTINGS_A
{
    const void* certificate;
    uint32_t certificateLength;
    int32_t certificateKind;
    const char* protocol;
};

class CTransport
{
public:
    static constexpr size_t kWriteBufferSize = 4096;

    CTransport();
    virtual ~CTransport();
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    /// ConnectVia without a connect address.
    virtual int Connect(const char* host, int32_t port, int32_t flags, int32_t timeoutSeconds);
    /// Opens a connection to `connectAddress` (a proxy) when given, else to
    /// `host`; the host stays the TLS server name. 0, 20002 or 20003.
    virtual int ConnectVia(const char* host, int32_t port, int32_t flags, int32_t timeoutSeconds,
                           const char* connectAddress);
    virtual void Close();
    /// 0 when open, else the result of opening the same destination again.
    virtual int Reconnect();
    /// The whole length, -1 on failure (the transport is then closed), -2 when
    /// the peer's certificate was rejected.
    virtual int64_t Send(const void* data, size_t length);
    /// 0 with *count above 0, or 20010, 20020 (peer closed), 20000.
    virtual int ReceiveWait(void* buffer, size_t size, size_t* count);
    /// As ReceiveWait without waiting; 20021 when nothing is there yet.
    virtual int Receive(void* buffer, size_t size, size_t* count);

    /// Buffered write: the length, or the failed Send result (-1, -2).
    int64_t Write(const void* data, size_t length);
    /// Sends what the write buffer holds: 0, -1 (closed) or -2.
    int64_t Flush();
    /// The peer's numeric address, port and family (1, 2, 3).
    bool GetPeerAddress(char* text, size_t size, uint16_t* port, int32_t* family) const;

    bool IsOpen() const { return m_socket != -1; }
    size_t Pending() const { return m_pending; }
    const std::string& HostName() const { return m_host; }
    int32_t Port() const { return m_port; }

protected:
    int Open();
    int64_t PlainSend(const void* data, size_t length);
    int PlainReceive(void* buffer, size_t size, size_t* count, bool wait);

    uint64_t m_pending;
    int64_t m_socket;
    int32_t m_ioFlags;
    int32_t m_timeoutMs;
    unsigned char m_writeBuffer[kWriteBufferSize];
    std::string m_host;
    int32_t m_port;
    std::string m_connectAddress;
    PlatformAddress* m_peerAddress;
};

class CTransportSSL : public CTransport
{
public:
    CTransportSSL();
    ~CTransportSSL() override;

    int ConnectVia(const char* host, int32_t port, int32_t flags, int32_t timeoutSeconds,
                   const char* connectAddress) override;
    void Close() override;
    int Reconnect() override;
    int64_t Send(const void* data, size_t length) override;
    int ReceiveWait(void* buffer, size_t size, size_t* count) override;
    int Receive(void* buffer, size_t size, size_t* count) override;

    /// 1 TLS on, 0 off; switching on an open socket starts TLS.
    int SetTlsMode(int32_t mode);
    int32_t TlsMode() const { return m_tlsMode; }
    /// 0 or the TLS engine's code (202 for null settings).
    int SetTlsSettings(const _HTTP_TLS_SETTINGS_A* settings);
    /// A caller's own verifier; without one the connection verifies the
    /// peer's chain against the trust store and the host name.
    void SetVerifier(const _HTTP_VERIFIER_A& verifier) { m_verifier = verifier; }
    int StartTls();
    /// 1 finished, -1 the peer's certificate was rejected, 0 failed.
    int Handshake();
    TlsSession* Session() const { return m_session; }

private:
    int TlsReceive(void* buffer, size_t size, size_t* count, bool wait);

    int32_t m_tlsMode;
    TlsSession* m_session;
    int32_t m_tlsFlags;
    TlsContext* m_context;
    _HTTP_VERIFIER_A m_verifier;
};
