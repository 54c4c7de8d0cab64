/*
 * Runs TLS over memory buffers, leaving the socket to the caller. Bytes from the peer enter
 * through TlsWriteIncoming, which also drives the handshake, and decrypted data leaves through
 * TlsReadPlaintext; TlsWritePlaintext encrypts into the outgoing buffer, which the caller empties
 * with TlsReadOutgoing and sends. A session is created for a client or a server, started with
 * TlsStartHandshake and ended with TlsSessionFree. Handshake and read results pass through
 * MapResult, which needs to know whether a handshake was running before the call.
 */
#include "infrastructure/net/TlsEngine.h"

#include "infrastructure/net/TlsInternal.h"
#include "infrastructure/net/TlsVerifier.h"

#include <string.h>

#include <new>
#include <string>
#include <vector>

using namespace Brix::Tls;

namespace
{
// Empties the calling thread's OpenSSL error queue into the session's log. One failure can queue
// several errors, and any left behind could distort a later SSL_get_error.
void DrainErrors(TlsSession* session)
{
    if (!T().ERR_get_error)
        return;
    unsigned long error;
    while ((error = T().ERR_get_error()) != 0)
    {
        char text[1024];
        T().ERR_error_string_n(error, text, sizeof(text));
        LogText(session, "SSL: %s (ERR)", text);
    }
}

bool HandshakeInProgress(const TlsSession* session)
{
    if (!session || !session->connection)
        return false;
    if (T().SSL_state)
        return T().SSL_state(session->connection) != kStateHandshakeDoneOld;
    return static_cast<int>(T().SSL_get_state(session->connection)) != kStateHandshakeDone;
}

// Turns a library return value into a TLS_ code. It must follow the library call directly on the
// same thread, since SSL_get_error also looks at that thread's error queue. wasInHandshake is the
// state from before the call, because the call itself may finish or start a handshake.
int MapResult(TlsSession* session, int value, bool wasInHandshake)
{
    if (value > 0)
        return TLS_OK;
    const int error = T().SSL_get_error(session->connection, value);
    switch (error)
    {
        case SSL_ERROR_WANT_READ:
            // Waiting for the peer is normal progress in a handshake. Outside one, the same error
            // means that no complete record of data is there yet or, if a handshake is running
            // now, that a renegotiation has begun.
            if (wasInHandshake)
                return TLS_OK;
            return HandshakeInProgress(session) ? TLS_RENEGOTIATION_STARTED : TLS_E_NEED_MORE_DATA;
        case SSL_ERROR_WANT_X509_LOOKUP:
            return TLS_E_NO_CERTIFICATE;
        case SSL_ERROR_SSL:
            DrainErrors(session);
            return session->certificateRejected ? TLS_E_CERTIFICATE : TLS_E_FAILED;
        default:
            return TLS_OK;
    }
}

void FreeSessionParts(TlsSession* session)
{
    if (session->connection)
        T().SSL_free(session->connection);  // frees both attached buffers
    else
    {
        if (session->received)
            T().BIO_free(session->received);
        if (session->outgoing)
            T().BIO_free(session->outgoing);
    }
    // A context taken from a TlsContext is only borrowed, so it is freed here only when
    // TlsSessionCreate made it.
    if (session->ownsContext && session->context)
        T().SSL_CTX_free(session->context);
    delete session;
}

// Creates the connection and its two memory buffers and attaches the session.
int AttachConnection(TlsSession* session)
{
    session->connection = T().SSL_new(session->context);
    if (!session->connection)
        return TLS_E_OUT_OF_MEMORY;
    session->received = T().BIO_new(T().BIO_s_mem());
    session->outgoing = T().BIO_new(T().BIO_s_mem());
    if (!session->received || !session->outgoing)
        return TLS_E_OUT_OF_MEMORY;
    // From here the connection owns both buffers. The session keeps plain pointers to them for
    // feeding and draining, valid until SSL_free.
    T().SSL_set_bio(session->connection, session->received, session->outgoing);
    if (g.exIndex >= 0)
        T().SSL_set_ex_data(session->connection, g.exIndex, session);
    return TLS_OK;
}
}  // namespace

extern "C"
{
    int TlsSessionCreate(const char* serverName, const void*, TlsContext* context, void* reserved,
                         uint32_t flags, TlsVerifyHook verifyHook, void* verifyContext, TlsSession** out,
                         int* detail)
    {
        if (detail)
            *detail = 0;
        if (!out)
            return TLS_E_INVALID_ARGUMENT;
        *out = nullptr;
        if (flags & TLS_FLAG_UNSUPPORTED_MODE)
            return TLS_E_NOT_SUPPORTED;
        if (!g.table)
            return TLS_E_LIBRARY_MISSING;
        if (reserved && !context)
            return TLS_E_NOT_SUPPORTED;
        TlsSession* session = new (std::nothrow) TlsSession;
        if (!session)
            return TLS_E_OUT_OF_MEMORY;
        if (context)
        {
            if (context->flags != flags)
            {
                delete session;
                return TLS_E_FLAGS_DIFFER;
            }
            session->context = context->library;
        }
        else
        {
            uint64_t options = 0;
            const SSL_METHOD* method = SelectMethod(flags, &options);
            if (!method)
            {
                delete session;
                return TLS_E_NOT_SUPPORTED;
            }
            session->context = T().SSL_CTX_new(method);
            if (!session->context)
            {
                delete session;
                return TLS_E_OUT_OF_MEMORY;
            }
            session->ownsContext = true;
            ApplyOptions(session->context, options | kLegacyConnectNoEtm);
        }
        SSL_CTX* library = session->context;
        if ((flags & TLS_FLAG_NO_CLIENT_CERTIFICATE) && T().SSL_CTX_set_client_cert_cb)
            T().SSL_CTX_set_client_cert_cb(library, NoClientCertificateCallback);
        InstallContextCallbacks(library);
        if (flags & TLS_FLAG_SESSION_CACHE)
            T().SSL_CTX_ctrl(library, kCtrlSetSessCacheMode, kCacheModeClient, nullptr);
        T().SSL_CTX_sess_set_new_cb(library, CacheNewSession);
        // Without a hook of the caller's own the server's chain is checked
        // against the trust store and the server name; without a name the
        // check fails. TlsAcceptAnyCertificate is the explicit opt-out.
        if (!verifyHook)
        {
            try
            {
                session->verifyHost = serverName ? serverName : "";
            }
            catch (const std::bad_alloc&)
            {
                FreeSessionParts(session);
                return TLS_E_OUT_OF_MEMORY;
            }
            verifyHook = TlsDefaultVerify;
            // The pointer leads into the session's own copy of the name, so the caller's string
            // may go away; verifyHost must not change while the hook is in use.
            verifyContext = session->verifyHost.data();
        }
        session->verifyHook = verifyHook;
        session->verifyContext = verifyContext;
        // These context settings come before AttachConnection because SSL_new copies the verify
        // mode into the connection; set later, it would not reach this session.
        T().SSL_CTX_set_verify(library, SSL_VERIFY_PEER, nullptr);
        T().SSL_CTX_set_cert_verify_callback(library, VerifyCallback, nullptr);
        int code = AttachConnection(session);
        if (code == TLS_OK && serverName)
        {
            // CacheResumeSession reads the name back from the connection, so it must be set first.
            // A session without a server name neither sends one nor resumes.
            T().SSL_ctrl(session->connection, kCtrlSetTlsextHostname, 0, const_cast<char*>(serverName));
            CacheResumeSession(session->connection);
        }
        if (code != TLS_OK)
        {
            FreeSessionParts(session);
            return code;
        }
        *out = session;
        return TLS_OK;
    }

    int TlsServerSessionCreate(TlsContext* context, TlsVerifyHook verifyHook, void* verifyContext,
                               TlsSession** out, int* detail)
    {
        if (detail)
            *detail = 0;
        if (!out)
            return TLS_E_INVALID_ARGUMENT;
        *out = nullptr;
        if (!context)
            return TLS_E_NO_CERTIFICATE;
        if (!g.table)
            return TLS_E_LIBRARY_MISSING;
        if (T().SSL_CTX_get0_certificate && !T().SSL_CTX_get0_certificate(context->library))
            return TLS_E_NO_CERTIFICATE;
        TlsSession* session = new (std::nothrow) TlsSession;
        if (!session)
            return TLS_E_OUT_OF_MEMORY;
        session->context = context->library;
        if (verifyHook && (context->flags & TLS_FLAG_REQUEST_CLIENT_CERTIFICATE))
        {
            session->verifyHook = verifyHook;
            session->verifyContext = verifyContext;
            // SSL_VERIFY_PEER alone asks for a certificate but accepts a client that sends none;
            // adding the second bit makes the handshake fail in that case.
            const int mode = (context->flags & TLS_FLAG_CLIENT_CERTIFICATE_OPTIONAL)
                                 ? SSL_VERIFY_PEER
                                 : (SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT);
            T().SSL_CTX_set_verify(context->library, mode, nullptr);
            T().SSL_CTX_set_cert_verify_callback(context->library, VerifyCallback, nullptr);
        }
        const int code = AttachConnection(session);
        if (code != TLS_OK)
        {
            FreeSessionParts(session);
            return code;
        }
        if (!(context->flags & TLS_FLAG_NO_DH_GENERATION))
        {
            try
            {
                g.initializer->StartDhGeneration();
            }
            catch (const std::exception&)
            {
                // The fallback parameters serve when no generation can run.
            }
        }
        // A null answer falls back to g.fallbackDh. If that is null too, the connection gets no DH
        // parameters here.
        DH* parameters = g.initializer->GetDhParameters();
        if (!parameters)
            parameters = g.fallbackDh;
        if (parameters)
            T().SSL_ctrl(session->connection, kCtrlSetTmpDh, 0, parameters);
        session->server = true;
        // This points into the context, which therefore has to outlive the session's use of it,
        // unless TlsSessionSetApplicationProtocols redirects it to the session's own list. The two
        // copied values are taken over now and miss later changes.
        session->protocols = &context->protocols;
        session->copied[0] = context->copied[0];
        session->copied[1] = context->copied[1];
        *out = session;
        return TLS_OK;
    }

    void TlsSessionFree(TlsSession* session)
    {
        if (!session)
            return;
        if (g.initializer)
            g.initializer->PurgeThreadErrorStates(false);
        FreeSessionParts(session);
    }

    void TlsSessionSetHooks(TlsSession* session, TlsLogHook log, void* logContext, TlsTraceHook trace,
                            void* traceContext, TlsKeyLogHook keyLog, void* keyLogContext)
    {
        if (!session)
            return;
        session->logHook = log;
        session->logContext = logContext;
        session->traceHook = trace;
        session->traceContext = traceContext;
        session->keyLogHook = keyLog;
        session->keyLogContext = keyLogContext;
    }

    int TlsSessionSetApplicationProtocols(TlsSession* session, const void* protocols, size_t length)
    {
        if (!session || !session->connection || (!protocols && length > 0) || length > 0xFFFF)
            return TLS_E_INVALID_ARGUMENT;
        const auto* bytes = static_cast<const unsigned char*>(protocols);
        // Checks the ALPN wire format: each name follows a one-byte length, which may not be zero
        // or run past the end. For h2 and http/1.1 the list is 12 bytes: at goes from 0 to 3 (1 +
        // 2), then to 12 (1 + 8), and the loop ends.
        for (size_t at = 0; at < length; at += 1 + bytes[at])
        {
            if (bytes[at] == 0 || at + 1 + bytes[at] > length)
                return TLS_E_INVALID_ARGUMENT;
        }
        if (!session->server)
        {
            if (!T().SSL_set_alpn_protos)
                return TLS_E_NOT_SUPPORTED;
            // The library answers 0 on success here.
            return T().SSL_set_alpn_protos(session->connection, bytes, static_cast<unsigned int>(length)) == 0
                       ? TLS_OK
                       : TLS_E_FAILED;
        }
        // A server only stores the list, as the choice is made once the client's offer arrives.
        // The copy in the session frees the caller from keeping its buffer.
        try
        {
            session->ownProtocols.assign(bytes, bytes + length);
        }
        catch (const std::bad_alloc&)
        {
            return TLS_E_OUT_OF_MEMORY;
        }
        session->protocols = &session->ownProtocols;
        return TLS_OK;
    }

    int TlsHandshakeInProgress(TlsSession* session)
    {
        return HandshakeInProgress(session) ? 1 : 0;
    }

    int TlsStartHandshake(TlsSession* session)
    {
        if (!session)
            return TLS_E_INVALID_ARGUMENT;
        if (session->server)
        {
            // A server has nothing to send yet; its handshake moves when TlsWriteIncoming delivers
            // the client's first bytes.
            T().SSL_set_accept_state(session->connection);
            return TLS_OK;
        }
        T().SSL_set_connect_state(session->connection);
        char none = 0;
        // Writing zero bytes makes the library run the handshake, which puts the first client
        // message in the outgoing buffer. It then waits for the server, and passing true lets
        // MapResult report that wait as TLS_OK.
        const int value = T().SSL_write(session->connection, &none, 0);
        return MapResult(session, value, true);
    }

    size_t TlsHasOutgoing(TlsSession* session)
    {
        if (!session || !session->outgoing)
            return 0;
        return T().BIO_ctrl_pending(session->outgoing);
    }

    int TlsReadOutgoing(TlsSession* session, void* buffer, size_t* length)
    {
        if (!session || !buffer || !length)
        {
            if (length)
                *length = 0;
            return TLS_E_INVALID_ARGUMENT;
        }
        const size_t wanted = *length > 0x7FFFFFFF ? 0x7FFFFFFF : *length;
        // An empty memory buffer reads as -1 and so gives TLS_E_FAILED; asking TlsHasOutgoing
        // first tells the two apart.
        const int read = T().BIO_read(session->outgoing, buffer, static_cast<int>(wanted));
        if (read < 0)
        {
            *length = 0;
            return TLS_E_FAILED;
        }
        *length = static_cast<size_t>(read);
        return TLS_OK;
    }

    size_t TlsPendingPlaintext(TlsSession* session)
    {
        if (!session || !session->connection)
            return 0;
        char byte;
        // SSL_pending counts only bytes of a record already decrypted. Peeking one byte makes the
        // library process a waiting record without consuming any of its data, so that the count
        // can include it.
        T().SSL_peek(session->connection, &byte, 1);
        const int pending = T().SSL_pending(session->connection);
        return pending > 0 ? static_cast<size_t>(pending) : 0;
    }

    int TlsReadPlaintext(TlsSession* session, void* buffer, size_t* length)
    {
        if (!session || !buffer || !length)
        {
            if (length)
                *length = 0;
            return TLS_E_INVALID_ARGUMENT;
        }
        const size_t wanted = *length > 0x7FFFFFFF ? 0x7FFFFFFF : *length;
        const bool wasInHandshake = HandshakeInProgress(session);
        const int read = T().SSL_read(session->connection, buffer, static_cast<int>(wanted));
        if (read > 0)
        {
            *length = static_cast<size_t>(read);
            return TLS_OK;
        }
        *length = 0;
        const int code = MapResult(session, read, wasInHandshake);
        // MapResult gives TLS_OK for a read that waits on a handshake, but no bytes were read, so
        // the caller must not see success: *length is 0 and the code becomes TLS_E_FAILED.
        return code == TLS_OK ? TLS_E_FAILED : code;
    }

    int TlsWritePlaintext(TlsSession* session, const void* data, size_t length)
    {
        if (!session || !data)
            return TLS_E_INVALID_ARGUMENT;
        if (g.initializer)
            g.initializer->TouchCurrentThread();
        // Writing nothing counts as success. While the handshake still waits for the peer the
        // library returns a negative value, so data written too early gets TLS_E_WRITE_FAILED.
        const int written = T().SSL_write(session->connection, data, static_cast<int>(length));
        return written > 0 || (written == 0 && length == 0) ? TLS_OK : TLS_E_WRITE_FAILED;
    }

    int TlsWriteIncoming(TlsSession* session, const void* data, size_t length)
    {
        if (!session || !data)
            return TLS_E_INVALID_ARGUMENT;
        if (g.initializer)
            g.initializer->TouchCurrentThread();
        // Taken before the bytes go in, because the read below can complete the handshake and
        // MapResult needs the earlier state.
        const bool wasInHandshake = HandshakeInProgress(session);
        if (T().BIO_write(session->received, data, static_cast<int>(length)) < 0)
            return TLS_E_FEED_FAILED;
        // Old errors on this thread would make SSL_get_error misjudge the next call.
        T().ERR_clear_error();
        char none = 0;
        // A zero-byte read makes the library process what was fed without taking plaintext, which
        // stays for TlsReadPlaintext.
        const int value = T().SSL_read(session->connection, &none, 0);
        return MapResult(session, value, wasInHandshake);
    }

    int TlsRenegotiate(TlsSession* session)
    {
        if (!session)
            return TLS_E_INVALID_ARGUMENT;
        if (HandshakeInProgress(session))
            return TLS_OK;
        if (T().SSL_renegotiate(session->connection) == 0 ||
            T().SSL_renegotiate_pending(session->connection) == 0)
            return TLS_E_FAILED;
        const int value = T().SSL_do_handshake(session->connection);
        if (value > 0)
            return TLS_OK;
        const int error = T().SSL_get_error(session->connection, value);
        // The peer's answer has yet to come in through TlsWriteIncoming, so a handshake left
        // waiting counts as started.
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? TLS_OK : TLS_E_FAILED;
    }

    int TlsSendCloseNotify(TlsSession* session)
    {
        if (!session)
            return TLS_E_INVALID_ARGUMENT;
        // SSL_shutdown returns 0 when our alert is written but the peer's has not arrived, which
        // is success here. The alert still has to be fetched with TlsReadOutgoing.
        return T().SSL_shutdown(session->connection) < 0 ? TLS_E_FAILED : TLS_OK;
    }

    int TlsPeerClosed(TlsSession* session)
    {
        if (!session || !session->connection)
            return 0;
        return (T().SSL_get_shutdown(session->connection) & kReceivedShutdown) ? 1 : 0;
    }

    int TlsGetProperty(TlsSession* session, int kind, void* buffer, size_t* length)
    {
        if (!session || !length)
            return TLS_E_INVALID_ARGUMENT;
        const size_t size = *length;
        *length = 0;
        if (kind > 11 || kind <= 0)
            return TLS_E_INVALID_ARGUMENT;
        switch (kind)
        {
            case TLS_PROPERTY_PEER_CERTIFICATE:
            {
                X509* peer = T().PeerCertificate(session->connection);
                if (!peer)
                    return TLS_E_FAILED;
                const int der = T().i2d_X509(peer, nullptr);
                if (der <= 0)
                {
                    T().X509_free(peer);
                    return TLS_E_FAILED;
                }
                *length = static_cast<size_t>(der);
                int code = TLS_OK;
                // A null buffer asks for the size only and succeeds. With a 900-byte certificate
                // and a 500-byte buffer, *length becomes 900, nothing is written and the code is
                // TLS_E_BUFFER_TOO_SMALL.
                if (buffer)
                {
                    if (size < static_cast<size_t>(der))
                        code = TLS_E_BUFFER_TOO_SMALL;
                    else
                    {
                        unsigned char* cursor = static_cast<unsigned char*>(buffer);
                        T().i2d_X509(peer, &cursor);
                    }
                }
                T().X509_free(peer);
                return code;
            }
            case TLS_PROPERTY_ALPN:
            {
                if (!T().SSL_get0_alpn_selected)
                    return TLS_E_NOT_SUPPORTED;
                *length = 16;
                if (size < 16 || !buffer)
                    return TLS_E_BUFFER_TOO_SMALL;
                if (!session->connection)
                    return TLS_E_FAILED;
                const unsigned char* data = nullptr;
                unsigned int count = 0;
                T().SSL_get0_alpn_selected(session->connection, &data, &count);
                // The answer is a pointer in bytes 0 to 7 and the protocol's length in bytes 8 to
                // 15. The pointer leads to the library's own memory, so the caller must not free
                // it or use it after the connection is gone. With no protocol chosen the length is
                // 0.
                memcpy(buffer, &data, sizeof(data));
                const uint64_t wide = count;
                memcpy(static_cast<char*>(buffer) + 8, &wide, sizeof(wide));
                return TLS_OK;
            }
            case 7:
            case 8:
            case 9:
            case 10:
            {
                *length = 1;
                if (!buffer || size < 1)
                    return TLS_E_BUFFER_TOO_SMALL;
                uint8_t value = 1;
                // Kind 7 answers a fixed 1; kinds 8, 9 and 10 read values[0], values[1] and
                // values[2]. For 9 and 10 a value of 0x80 or more is reported as a failure, with
                // *length already 1.
                if (kind >= 8)
                    value = session->values[kind - 8];
                if (kind >= 9 && value >= 0x80)
                    return TLS_E_FAILED;
                *static_cast<uint8_t*>(buffer) = value;
                return TLS_OK;
            }
            case 11:
                *length = 2;
                return size == 2 ? TLS_E_NOT_SUPPORTED : TLS_E_BUFFER_TOO_SMALL;
            default:
                return TLS_E_NOT_SUPPORTED;
        }
    }
}  // extern "C"
