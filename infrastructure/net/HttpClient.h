#pragma once
// The HTTP client's public interface: plain records, numeric result codes
// (HttpResult.h) and heap texts that the caller frees with free(). A one-call
// request stores the response body in the caller's buffer; request handles
// read a response body piece by piece or stream a request body first.
// Redirects are followed (at most 20, never from https to http), through an
// HTTP proxy when the target names one; HTTPS connections verify the server's
// certificate chain and name unless the caller passes its own verifier.
#include "infrastructure/net/HttpExchange.h"
#include "infrastructure/net/HttpMessage.h"
#include "infrastructure/net/HttpResult.h"
#include "infrastructure/net/Transport.h"

#include <stdint.h>

/// Where a request goes.
struct _HTTP_TARGET_A
{
    const char* host;
    int32_t port;
    const char* path;       ///< with any query; null means "/"
    const char* proxyHost;  ///< null or empty: no proxy
    int32_t proxyPort;
    bool https;
    bool tryEveryAddress;
    bool proxyFallback;
    int32_t statusTable;  ///< HttpStatusTable: how every response status of the request is read
};

/// A one-call request's body and response buffer.
struct _HTTP_EXCHANGE_A
{
    uint64_t bodyLength;
    const void* bodyData;
    const char* query;  ///< GET only
    const char* contentType;
    uint64_t responseSize;  ///< in: the buffer's size; out: body bytes stored
    void* responseBuffer;
    bool keepBody;  ///< store the body of an error response too
};

/// The body of a handle request.
struct _HTTP_BODY_A
{
    int64_t length;    ///< -1: unknown, sent chunked
    const void* data;  ///< null with a non-zero length: the caller streams the body
    const char* query;
    const char* contentType;
};

/// What the request driver hands back on success: the last hop's values.
struct _HTTP_CONNECTION_A
{
    CTransportSSL* transport;
    _HTTP_RESPONSE_A* response;
    char* authorization;
    char* proxyAuthorization;
    int32_t scheme;
    char* host;
    int32_t port;
    char* path;
};

enum HttpMethod
{
    HTTP_METHOD_GET = 0,
    HTTP_METHOD_POST = 1
};

/// Redirects one request follows before it ends with 20012.
constexpr int kHttpMaxRedirects = 20;

int HttpInitialize(int option);
_HTTP_TARGET_A* HttpParseUrl(const char* url, const char* proxyHost, int32_t proxyPort, bool tryEveryAddress,
                             bool proxyFallback);
int HttpRequest(int method, const _HTTP_TARGET_A* target, const _HTTP_CREDENTIALS_A* credentials,
                _HTTP_EXCHANGE_A* exchange, const char* extraHeaders, int32_t timeoutSeconds,
                const _HTTP_TLS_SETTINGS_A* tlsSettings, const _HTTP_VERIFIER_A* verifier,
                _HTTP_RESULT_A* result);
int HttpOpenRequest(int method, const _HTTP_TARGET_A* target, const _HTTP_CREDENTIALS_A* credentials,
                    const _HTTP_BODY_A* body, _HTTP_HANDLE_A** handle, const char* extraHeaders,
                    int32_t timeoutSeconds, const _HTTP_TLS_SETTINGS_A* tlsSettings,
                    const _HTTP_VERIFIER_A* verifier, _HTTP_RESULT_A* result);
int HttpCloseRequest(_HTTP_HANDLE_A* handle);
int HttpGetContentLength(_HTTP_HANDLE_A* handle, int64_t* length);
int HttpGetContentType(_HTTP_HANDLE_A* handle, char** text);
int HttpGetPeerAddress(_HTTP_HANDLE_A* handle, char** text, uint16_t* port, int32_t* family);

/// The request driver: follows redirects and runs one exchange per hop.
int HttpPerform(int method, const _HTTP_TARGET_A* target, const _HTTP_CREDENTIALS_A* credentials,
                _HTTP_EXCHANGE_A* exchange, _HTTP_CONNECTION_A* connection, int mode,
                const char* extraHeaders, int32_t timeoutSeconds, const _HTTP_TLS_SETTINGS_A* tlsSettings,
                const _HTTP_VERIFIER_A* verifier, _HTTP_RESULT_A* result);
