/*
 * Carries events from the TLS library to the hooks of the session they belong to. The callbacks
 * that serve a session find it from the library's connection object through SessionOf, then
 * forward alerts, records, key-log lines, the protocol choice or the peer's chain. Logging and
 * tracing do nothing without a session or a hook, whereas verification then fails.
 * InstallContextCallbacks sets the info, message and key-log callbacks on a context, and the ALPN
 * callback is set where contexts are created.
 */
#include "infrastructure/net/TlsEngine.h"

#include "infrastructure/net/TlsInternal.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace Brix::Tls
{
// Hands one formatted line to the session's log hook (an ms_abi va_list of
// one pointer for "%s").
void LogText(TlsSession* session, const char* format, const char* text)
{
    if (!session || !session->logHook)
        return;
    // A Microsoft x64 va_list is a plain pointer to consecutive 8-byte slots, so an array of one
    // pointer serves as the whole argument list. The format may therefore consume one argument at
    // most.
    void* slots[1] = {const_cast<char*>(text)};
    session->logHook(session->logContext, format, reinterpret_cast<__builtin_ms_va_list>(slots));
}

// Library callbacks.
void InfoCallback(const SSL* connection, int where, int value)
{
    if (!(where & SSL_CB_ALERT))
        return;
    TlsSession* session = SessionOf(connection);
    if (!session || !session->logHook)
        return;
    char text[512];
    snprintf(text, sizeof(text), "SSL: %s:%s (%s)", T().SSL_alert_type_string_long(value),
             T().SSL_alert_desc_string_long(value), (where & SSL_CB_READ) ? "read" : "write");
    LogText(session, "%s", text);
}

void MessageCallback(int writeP, int, int contentType, const void* data, size_t length, SSL* connection,
                     void*)
{
    // Types 20, 21 and 22 are change-cipher-spec, alert and handshake; everything else the library
    // reports stays out of the trace.
    if (contentType != 20 && contentType != 21 && contentType != 22)
        return;
    TlsSession* session = SessionOf(connection);
    if (session && session->traceHook)
        session->traceHook(session->traceContext, writeP ? 1 : 0, contentType, data, length);
}

void KeyLogCallback(const SSL* connection, const char* line)
{
    TlsSession* session = SessionOf(connection);
    if (session && session->keyLogHook)
        session->keyLogHook(session->keyLogContext, line);
}

int AlpnSelectCallback(SSL* connection, const unsigned char** out, unsigned char* outLength,
                       const unsigned char* in, unsigned int inLength, void*)
{
    TlsSession* session = SessionOf(connection);
    if (!session || !session->protocols || session->protocols->empty() || !T().SSL_select_next_proto)
        return SSL_TLSEXT_ERR_NOACK;
    unsigned char* selected = nullptr;
    // The session's list goes first, so its order decides: with h2, http/1.1 here and http/1.1, h2
    // from the client, h2 wins. Without an overlap the library still sets a fallback pointer, so
    // the result has to be tested before it is passed on.
    if (T().SSL_select_next_proto(&selected, outLength, session->protocols->data(),
                                  static_cast<unsigned int>(session->protocols->size()), in,
                                  inLength) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

int NoClientCertificateCallback(SSL*, X509**, EVP_PKEY**)
{
    // Zero tells the library that no certificate is supplied, and the handshake goes on without
    // one.
    return 0;
}

// Serialises the peer's untrusted chain and lets the session's hook decide.
int VerifyCallback(X509_STORE_CTX* store, void*)
{
    SSL* connection =
        static_cast<SSL*>(T().X509_STORE_CTX_get_ex_data(store, T().SSL_get_ex_data_X509_STORE_CTX_idx()));
    TlsSession* session = SessionOf(connection);
    if (!session)
        return 0;
    if (!session->verifyHook)
    {
        // A missing hook counts as a rejection, so an unconfigured session fails its handshake
        // instead of accepting the peer unchecked.
        session->certificateRejected = true;
        return 0;
    }
    std::vector<unsigned char> chain;
    STACK_OF(X509)* untrusted =
        T().X509_STORE_CTX_get0_untrusted ? T().X509_STORE_CTX_get0_untrusted(store) : nullptr;
    const int count = untrusted ? T().StackNum(reinterpret_cast<const OPENSSL_STACK*>(untrusted)) : 0;
    for (int i = 0; i < count; ++i)
    {
        X509* certificate =
            static_cast<X509*>(T().StackValue(reinterpret_cast<const OPENSSL_STACK*>(untrusted), i));
        // With a null output this call only measures the encoding; the second call below writes it
        // behind the length prefix.
        const int length = T().i2d_X509(certificate, nullptr);
        if (length <= 0)
            continue;
        const size_t at = chain.size();
        chain.resize(at + 4 + static_cast<size_t>(length));
        const uint32_t l = static_cast<uint32_t>(length);
        // The length is stored lowest byte first: 1000 (0x3E8) becomes E8 03 00 00.
        chain[at] = static_cast<unsigned char>(l);
        chain[at + 1] = static_cast<unsigned char>(l >> 8);
        chain[at + 2] = static_cast<unsigned char>(l >> 16);
        chain[at + 3] = static_cast<unsigned char>(l >> 24);
        unsigned char* cursor = chain.data() + at + 4;
        T().i2d_X509(certificate, &cursor);
    }
    const int verdict = session->verifyHook(chain.empty() ? nullptr : chain.data(),
                                            static_cast<uint32_t>(chain.size()), session->verifyContext, 0);
    if (verdict != 0)
    {
        session->certificateRejected = true;
        return 0;
    }
    return 1;
}

void InstallContextCallbacks(SSL_CTX* context)
{
    if (T().SSL_CTX_set_info_callback)
        T().SSL_CTX_set_info_callback(context, InfoCallback);
    T().SSL_CTX_set_msg_callback(context, MessageCallback);
    if (T().SSL_CTX_set_keylog_callback)
        T().SSL_CTX_set_keylog_callback(context, KeyLogCallback);
}
}  // namespace Brix::Tls
