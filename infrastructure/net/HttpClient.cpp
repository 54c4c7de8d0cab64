/*
 * Performs HTTP requests over a CTransportSSL connection, either in one call or through a handle
 * that stays open. HttpRequest and HttpOpenRequest go through RunRequest, which may try each
 * resolved address, to HttpPerform, which loops over redirects until a response can be handed on.
 * Success moves the transport, response and authorization texts into an _HTTP_CONNECTION_A; a
 * caller that wants to keep one of them takes the pointer and nulls the field before
 * FreeConnection releases the rest. The exchange's responseSize carries the buffer's capacity in
 * and the received size out, so it is restored before a repeated attempt.
 */
#include "infrastructure/net/HttpClient.h"

#include "infrastructure/net/HttpText.h"
#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/platform/Sockets.h"
#include "infrastructure/platform/Strings.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <string>

namespace
{
using Brix::Http::HeapCopy;
using Brix::Http::IsSet;

// Escapes spaces and slashes and copies other characters unchanged, so text that is already
// percent-encoded is not encoded twice: "a b/c%41" becomes "a%20b%2Fc%41".
std::string EncodeQuery(const char* query)
{
    std::string encoded;
    for (const char* p = query; *p; ++p)
    {
        if (*p == ' ')
            encoded += "%20";
        else if (*p == '/')
            encoded += "%2F";
        else
            encoded += *p;
    }
    return encoded;
}

// Overwrites the fields without releasing them, so it suits a fresh record or one whose contents
// have been freed or moved.
void ClearConnection(_HTTP_CONNECTION_A* connection)
{
    *connection = _HTTP_CONNECTION_A{nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr};
}

// Releases what the connection still owns. A field that was nulled because its owner changed is
// left out, and the final clear leaves a second call nothing to release.
void FreeConnection(_HTTP_CONNECTION_A* connection)
{
    if (connection->transport)
    {
        connection->transport->Close();
        delete connection->transport;
    }
    delete connection->response;
    Brix::Http::FreeSecret(connection->authorization);
    Brix::Http::FreeSecret(connection->proxyAuthorization);
    free(connection->host);
    free(connection->path);
    ClearConnection(connection);
}

// Reads a port whose base follows its prefix; false on failure.
bool ParseRedirectPort(const std::string& text, int32_t* port)
{
    uint32_t value = 0;
    char* end = nullptr;
    // The whole text must be used up, so "80x" is refused, as is the empty text after the colon of
    // "host:". A value above 65535 fails too, and port is written after these checks pass.
    if (text.empty() || PlatformStrToULong32(text.c_str(), &value, &end, 0) != 0 || *end != '\0' ||
        value > 65535)
        return false;
    *port = static_cast<int32_t>(value);
    return true;
}

// Applies a Location to the hop; 0 or a code.
int FollowLocation(const std::string& location, std::string& host, int32_t& port, int32_t& scheme,
                   std::string& path)
{
    if (!location.empty() && location[0] == '/')
    {
        path = location;
        return HTTP_OK;
    }
    std::string url = location;
    for (char& c : url)
        if (c == '\\')
            c = '/';
    size_t at;
    int32_t newScheme;
    // The variable at becomes the index just past the scheme prefix, which is matched without
    // regard to case. A Location with neither prefix, such as "page.html" or an empty one, ends in
    // HTTP_E_BAD_REDIRECT.
    if (strncasecmp(url.c_str(), "http://", 7) == 0)
    {
        newScheme = 0;
        at = 7;
    }
    else if (strncasecmp(url.c_str(), "https://", 8) == 0)
    {
        newScheme = 1;
        at = 8;
    }
    else
        return HTTP_E_BAD_REDIRECT;
    const size_t slash = url.find('/', at);
    std::string authority = url.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    std::string newPath = slash == std::string::npos ? "/" : url.substr(slash);
    int32_t newPort = newScheme == 1 ? 443 : 80;
    std::string newHost = authority;
    const size_t colon = authority.find(':');
    if (colon != std::string::npos)
    {
        newHost = authority.substr(0, colon);
        if (!ParseRedirectPort(authority.substr(colon + 1), &newPort))
            return HTTP_E_MALFORMED;
    }
    if (newHost.empty())
        return HTTP_E_BAD_REDIRECT;
    // The outputs are written after the last check, so a failed call leaves the hop as it was.
    host = newHost;
    port = newPort;
    scheme = newScheme;
    path = newPath;
    return HTTP_OK;
}

// Runs HttpPerform once, or once per resolved address until one attempt returns HTTP_OK. Any other
// code moves on to the next address, not just a failed connect, so a request may be sent to more
// than one; the code of the last attempt is returned.
int RunRequest(int method, const _HTTP_TARGET_A* target, const _HTTP_CREDENTIALS_A* credentials,
               _HTTP_EXCHANGE_A* exchange, _HTTP_CONNECTION_A* connection, int mode, const char* extraHeaders,
               int32_t timeoutSeconds, const _HTTP_TLS_SETTINGS_A* tlsSettings,
               const _HTTP_VERIFIER_A* verifier, _HTTP_RESULT_A* result)
{
    if (!target->tryEveryAddress)
        return HttpPerform(method, target, credentials, exchange, connection, mode, extraHeaders,
                           timeoutSeconds, tlsSettings, verifier, result);
    char name[256];
    SafeStrCopy(name, sizeof(name), target->host ? target->host : "");
    PlatformAddress* list =
        PlatformAddressResolve(name, static_cast<uint32_t>(target->port), PLATFORM_RESOLVE_STREAM);
    if (!list)
        return HTTP_E_HOST_NOT_FOUND;
    // HttpPerform replaces responseSize with the received size, so the caller's capacity is kept
    // here and put back for each attempt.
    const uint64_t callerSize = exchange->responseSize;
    int code = HTTP_E_HOST_NOT_FOUND;
    for (PlatformAddress* address = list; address; address = address->next)
    {
        char text[64];
        if (!PlatformAddressToText(address, text, sizeof(text), nullptr))
            continue;
        _HTTP_TARGET_A copy = *target;
        copy.host = text;
        copy.tryEveryAddress = false;
        exchange->responseSize = callerSize;
        code = HttpPerform(method, &copy, credentials, exchange, connection, mode, extraHeaders,
                           timeoutSeconds, tlsSettings, verifier, result);
        if (code == HTTP_OK)
            break;
    }
    PlatformAddressFree(list);
    return code;
}
}  // namespace

int HttpInitialize(int)
{
    return TlsInitializeDefault() == TLS_OK ? HTTP_OK : HTTP_E_OUT_OF_MEMORY;
}

// Splits a URL into host, port and path and returns them with the proxy settings in one malloc
// block, so a single free releases the record and its strings. Null is returned for a null URL, an
// unknown scheme or a failed allocation.
_HTTP_TARGET_A* HttpParseUrl(const char* url, const char* proxyHost, int32_t proxyPort, bool tryEveryAddress,
                             bool proxyFallback)
{
    if (!url)
        return nullptr;
    bool https;
    const char* rest;
    if (strncmp(url, "http://", 7) == 0)
    {
        https = false;
        rest = url + 7;
    }
    else if (strncmp(url, "https://", 8) == 0)
    {
        https = true;
        rest = url + 8;
    }
    else
        return nullptr;
    const char* slash = strchr(rest, '/');
    const std::string authority(rest, slash ? static_cast<size_t>(slash - rest) : strlen(rest));
    const std::string path = slash ? std::string(slash) : std::string("/");
    std::string host;
    std::string portText;
    bool hasPort = false;
    // Brackets let an IPv6 address contain colons, so the port is looked for after "]:".
    // "[::1]:8080" gives host "::1" and port text "8080"; "[::1]" loses its first and last
    // character and keeps the default port.
    if (!authority.empty() && authority[0] == '[')
    {
        const size_t close = authority.find("]:");
        if (close != std::string::npos)
        {
            host = authority.substr(1, close - 1);
            portText = authority.substr(close + 2);
            hasPort = true;
        }
        else
            host = authority.size() >= 2 ? authority.substr(1, authority.size() - 2) : std::string();
    }
    else
    {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos)
        {
            portText = authority.substr(colon + 1);
            hasPort = true;
        }
    }
    int32_t port = https ? 443 : 80;
    if (hasPort)
    {
        // Digits are read up to the first other character, so "80x" gives 80 and an empty port
        // text gives 0. Stopping once the value passes 0xFFFFFF keeps it at 167772159 or less,
        // which fits an int32_t.
        uint32_t value = 0;
        for (char c : portText)
        {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + static_cast<uint32_t>(c - '0');
            if (value > 0xFFFFFF)
                break;
        }
        port = static_cast<int32_t>(value);
    }
    // One heap block: the record, then the host, the path and the proxy host.
    const size_t proxyLength = proxyHost ? strlen(proxyHost) + 1 : 0;
    const size_t size = sizeof(_HTTP_TARGET_A) + host.size() + 1 + path.size() + 1 + proxyLength;
    char* block = static_cast<char*>(malloc(size));
    if (!block)
        return nullptr;
    _HTTP_TARGET_A* target = reinterpret_cast<_HTTP_TARGET_A*>(block);
    char* text = block + sizeof(_HTTP_TARGET_A);
    memcpy(text, host.c_str(), host.size() + 1);
    target->host = text;
    text += host.size() + 1;
    memcpy(text, path.c_str(), path.size() + 1);
    target->path = text;
    text += path.size() + 1;
    if (proxyHost)
    {
        memcpy(text, proxyHost, proxyLength);
        target->proxyHost = text;
    }
    else
        target->proxyHost = nullptr;
    target->port = port;
    target->proxyPort = proxyPort;
    target->https = https;
    target->tryEveryAddress = tryEveryAddress;
    target->proxyFallback = proxyFallback;
    target->statusTable = HTTP_STATUS_TABLE_PLATFORM;
    return target;
}

// Sends the request and follows redirects, one pass of the loop per hop, until an exchange gives
// HTTP_OK or a failure. The connection is cleared without being freed, so it must own nothing on
// entry; it is filled on success alone. Up to that point the transport, response and authorization
// texts belong to this call, and exits after the transport is created go through fail to release
// them.
int HttpPerform(int method, const _HTTP_TARGET_A* target, const _HTTP_CREDENTIALS_A* credentials,
                _HTTP_EXCHANGE_A* exchange, _HTTP_CONNECTION_A* connection, int mode,
                const char* extraHeaders, int32_t timeoutSeconds, const _HTTP_TLS_SETTINGS_A* tlsSettings,
                const _HTTP_VERIFIER_A* verifier, _HTTP_RESULT_A* result)
{
    if (!target || !exchange || !connection)
        return HTTP_E_INVALID_ARGUMENT;
    const uint64_t callerSize = exchange->responseSize;
    exchange->responseSize = 0;
    ClearConnection(connection);
    if (method == HTTP_METHOD_POST && IsSet(exchange->query))
        return HTTP_E_INVALID_ARGUMENT;
    CTransportSSL* transport = new (std::nothrow) CTransportSSL;
    if (!transport)
        return HTTP_E_OUT_OF_MEMORY;
    // Releases the secrets through request, so a secret held elsewhere must be moved into request
    // before fail is called. The strings that request borrows are not touched.
    auto fail = [&](int code, _HTTP_RESPONSE_A* response, _HTTP_REQUEST_A* request)
    {
        if (request)
        {
            Brix::Http::FreeSecret(request->authorization);
            Brix::Http::FreeSecret(request->proxyAuthorization);
        }
        delete response;
        transport->Close();
        delete transport;
        return code;
    };
    if (tlsSettings && transport->SetTlsSettings(tlsSettings) != TLS_OK)
        return fail(HTTP_E_AUTH_REQUIRED, nullptr, nullptr);
    if (verifier)
        transport->SetVerifier(*verifier);
    _HTTP_RESPONSE_A* response = HttpNewResponse();
    if (!response)
        return fail(HTTP_E_OUT_OF_MEMORY, nullptr, nullptr);

    std::string hopHost = target->host ? target->host : "";
    std::string hopPath = target->path ? target->path : "/";
    if (hopPath.empty() || hopPath[0] != '/')
        hopPath.insert(hopPath.begin(), '/');
    if (exchange->query)
    {
        hopPath += '?';
        hopPath += EncodeQuery(exchange->query);
    }
    int32_t hopScheme = target->https ? 1 : 0;
    int32_t hopPort = target->port;
    if (method != HTTP_METHOD_GET && method != HTTP_METHOD_POST)
        return fail(HTTP_E_INVALID_ARGUMENT, response, nullptr);

    // Server credentials are answered only for the origin the caller named;
    // a redirect elsewhere gets none.
    const std::string originHost = hopHost;
    const int32_t originPort = hopPort;
    const int32_t originScheme = hopScheme;
    // The proxy stays the same whatever host a redirect names, so its credentials are kept while
    // the server's are null.
    _HTTP_CREDENTIALS_A elsewhere{nullptr, nullptr, credentials ? credentials->proxyUser : nullptr,
                                  credentials ? credentials->proxyPassword : nullptr};

    _HTTP_REQUEST_A request{};
    char* carriedProxyAuthorization = nullptr;
    bool redirected = false;
    int redirects = 0;
    for (;;)
    {
        request = _HTTP_REQUEST_A{};
        response->Reset();
        exchange->responseSize = 0;
        if (hopPath.empty() || hopHost.empty())
        {
            // The new request has not taken over the carried secret yet, so it is handed over here
            // for fail to free. The same holds after a failed connect.
            request.proxyAuthorization = carriedProxyAuthorization;
            return fail(redirected ? HTTP_E_MALFORMED : HTTP_E_INVALID_ARGUMENT, response, &request);
        }
        bool viaProxy = false;
        bool fresh = false;
        const int connected =
            HttpConnectHop(transport, target, hopHost.c_str(), hopPort, timeoutSeconds, &viaProxy, &fresh);
        if (connected != HTTP_OK)
        {
            request.proxyAuthorization = carriedProxyAuthorization;
            return fail(connected, response, &request);
        }
        request.method = method == HTTP_METHOD_GET ? "GET" : "POST";
        request.scheme = hopScheme;
        request.absoluteHost = viaProxy ? hopHost.c_str() : nullptr;
        request.port = static_cast<uint32_t>(hopPort);
        // Borrowed pointers: hopPath and hopHost must not change until the exchange is over.
        // FollowLocation does change them, but the request is rebuilt at the top of the loop
        // before its strings are used again.
        request.path = hopPath.c_str();
        request.host = hopHost.c_str();
        request.contentType = exchange->contentType;
        request.contentLength = static_cast<int64_t>(exchange->bodyLength);
        request.connection = "Keep-Alive";
        request.proxyConnection = viaProxy ? "Keep-Alive" : nullptr;
        // Proxy credentials go to the proxy only.
        if (viaProxy)
            request.proxyAuthorization = carriedProxyAuthorization;
        else
            Brix::Http::FreeSecret(carriedProxyAuthorization);
        carriedProxyAuthorization = nullptr;
        request.extraHeaders = extraHeaders;
        _HTTP_MESSAGE_A message{&request, exchange->bodyData, exchange->bodyLength, target->statusTable};
        _HTTP_REPLY_A reply{response, exchange->responseBuffer, callerSize, exchange->keepBody};
        // Compared exactly, including case, with the first host, port and scheme rather than the
        // previous hop's, so a redirect chain that returns to the origin gets the server
        // credentials again.
        const bool sameOrigin = hopHost == originHost && hopPort == originPort && hopScheme == originScheme;
        const _HTTP_CREDENTIALS_A* hopCredentials =
            sameOrigin ? credentials : (credentials ? &elsewhere : nullptr);
        const int code =
            HttpPrepareAndExchange(transport, hopCredentials, &message, &reply, mode, -1, fresh, result);
        if (exchange->keepBody || code == HTTP_OK)
            exchange->responseSize = reply.destinationSize;
        if (code == HTTP_E_REDIRECT)
        {
            if (response->location.empty())
                return fail(HTTP_E_INVALID_ARGUMENT, response, &request);
            // Exactly kHttpMaxRedirects redirects are followed; the next one ends the call with
            // HTTP_E_REDIRECT.
            if (++redirects > kHttpMaxRedirects)
                return fail(HTTP_E_REDIRECT, response, &request);
            // Saved because FollowLocation overwrites hopScheme; it is needed to refuse a step
            // from https down to http and to decide below whether the connection can stay open.
            const int32_t previousScheme = hopScheme;
            const int followed = FollowLocation(response->location, hopHost, hopPort, hopScheme, hopPath);
            if (followed != HTTP_OK)
                return fail(followed, response, &request);
            if (previousScheme == 1 && hopScheme == 0)
                return fail(HTTP_E_BAD_REDIRECT, response, &request);
            // The server authorization was made for the hop just left, so it is dropped; the
            // proxy's moves to carriedProxyAuthorization, and nulling the field leaves it one
            // owner.
            Brix::Http::FreeSecret(request.authorization);
            request.authorization = nullptr;
            carriedProxyAuthorization = request.proxyAuthorization;
            request.proxyAuthorization = nullptr;
            // A proxy connection is reused only between plain requests; a
            // tunnel belongs to its one destination.
            if (!viaProxy || previousScheme == 1 || hopScheme == 1)
                transport->Close();
            redirected = true;
            continue;
        }
        if (code != HTTP_OK)
            return fail(code, response, &request);
        // Ownership passes to connection here. From this point cleanup goes through
        // FreeConnection, because calling fail as well would release the same objects twice.
        connection->transport = transport;
        connection->response = response;
        connection->authorization = request.authorization;
        connection->proxyAuthorization = request.proxyAuthorization;
        connection->scheme = hopScheme;
        connection->host = HeapCopy(hopHost);
        connection->port = hopPort;
        connection->path = HeapCopy(hopPath);
        if (!connection->host || !connection->path)
        {
            FreeConnection(connection);
            return HTTP_E_OUT_OF_MEMORY;
        }
        return HTTP_OK;
    }
}

// Runs a whole request and keeps just what landed in exchange and result; the connection is closed
// before returning, on success and on failure alike.
int HttpRequest(int method, const _HTTP_TARGET_A* target, const _HTTP_CREDENTIALS_A* credentials,
                _HTTP_EXCHANGE_A* exchange, const char* extraHeaders, int32_t timeoutSeconds,
                const _HTTP_TLS_SETTINGS_A* tlsSettings, const _HTTP_VERIFIER_A* verifier,
                _HTTP_RESULT_A* result)
{
    if (!target || !exchange)
        return HTTP_E_INVALID_ARGUMENT;
    _HTTP_CONNECTION_A connection;
    ClearConnection(&connection);
    const int code = RunRequest(method, target, credentials, exchange, &connection, HTTP_MODE_READ_BODY,
                                extraHeaders, timeoutSeconds, tlsSettings, verifier, result);
    FreeConnection(&connection);
    return code;
}

namespace
{
// Unlike the request inside HttpPerform, a handle's request owns heap copies of its strings, so
// they are freed here.
void FreeHandleRequest(_HTTP_REQUEST_A* request)
{
    if (!request)
        return;
    free(const_cast<char*>(request->method));
    if (request->host != request->absoluteHost)
        free(const_cast<char*>(request->host));
    free(const_cast<char*>(request->absoluteHost));
    free(const_cast<char*>(request->path));
    free(const_cast<char*>(request->query));
    free(const_cast<char*>(request->contentType));
    free(const_cast<char*>(request->transferEncoding));
    free(const_cast<char*>(request->connection));
    free(const_cast<char*>(request->proxyConnection));
    Brix::Http::FreeSecret(request->authorization);
    Brix::Http::FreeSecret(request->proxyAuthorization);
    free(const_cast<char*>(request->extraHeaders));
    delete request;
}

// Copes with a handle that was filled in part, since HttpOpenRequest calls it after a failure at
// whatever stage.
void FreeHandle(_HTTP_HANDLE_A* handle)
{
    if (handle->transport)
    {
        handle->transport->Close();
        delete handle->transport;
    }
    FreeHandleRequest(handle->request);
    delete handle->response;
    delete handle;
}

// Opens a handle whose request body the caller streams.
int OpenStreamedPost(const _HTTP_TARGET_A* target, const _HTTP_CREDENTIALS_A* credentials,
                     const _HTTP_BODY_A* body, _HTTP_HANDLE_A* handle, const char* extraHeaders,
                     int32_t timeoutSeconds, const _HTTP_TLS_SETTINGS_A* tlsSettings,
                     const _HTTP_VERIFIER_A* verifier, _HTTP_RESULT_A* result)
{
    // The probe settles redirects, the tunnel and Basic answers first.
    _HTTP_EXCHANGE_A probe{0, nullptr, body->query, nullptr, 0, nullptr, false};
    _HTTP_CONNECTION_A connection;
    ClearConnection(&connection);
    // The probe is a POST without body, content type or extra headers; the caller's headers go out
    // later with the real head. A streamed body cannot be replayed from here, so the final
    // destination has to be known before its first byte is sent.
    int code = RunRequest(HTTP_METHOD_POST, target, credentials, &probe, &connection, HTTP_MODE_DISCARD_BODY,
                          nullptr, timeoutSeconds, tlsSettings, verifier, result);
    if (code != HTTP_OK)
        return code;
    delete connection.response;
    connection.response = nullptr;
    handle->transport = connection.transport;
    connection.transport = nullptr;
    const bool proxy = IsSet(target->proxyHost);
    // Prepare the connection for the final destination without a request.
    _HTTP_REQUEST_A prepare{};
    prepare.method = "POST";
    prepare.scheme = connection.scheme;
    prepare.absoluteHost = proxy ? connection.host : nullptr;
    prepare.port = static_cast<uint32_t>(connection.port);
    prepare.path = connection.path;
    prepare.host = connection.host;
    prepare.contentLength = -1;
    prepare.proxyConnection = proxy ? "Keep-Alive" : nullptr;
    prepare.authorization = connection.authorization;
    prepare.proxyAuthorization = connection.proxyAuthorization;
    _HTTP_MESSAGE_A message{&prepare, nullptr, 0, target->statusTable};
    _HTTP_RESPONSE_A scratch;
    _HTTP_REPLY_A reply{&scratch, nullptr, 0, false};
    code = HttpPrepareAndExchange(handle->transport, credentials, &message, &reply, HTTP_MODE_DISCARD_BODY, 0,
                                  !handle->transport->IsOpen(), nullptr);
    // The exchange may replace the authorization texts, so the current pointers go back to
    // connection before an exit can free them.
    connection.authorization = prepare.authorization;
    connection.proxyAuthorization = prepare.proxyAuthorization;
    if (code != HTTP_OK)
    {
        FreeConnection(&connection);
        return code;
    }
    _HTTP_REQUEST_A* request = new (std::nothrow) _HTTP_REQUEST_A{};
    if (!request)
    {
        FreeConnection(&connection);
        return HTTP_E_OUT_OF_MEMORY;
    }
    // The handle owns the request from here, so a failure after this leaves its release to the
    // FreeHandle call in HttpOpenRequest.
    handle->request = request;
    bool copied = true;
    // A null text copies to null and is no error; a failed allocation clears copied, which is
    // tested once after the last copy.
    auto copy = [&copied](const char* text)
    {
        char* result = HeapCopy(text);
        if (text && !result)
            copied = false;
        return result;
    };
    request->method = copy("POST");
    request->scheme = connection.scheme;
    request->port = static_cast<uint32_t>(connection.port);
    request->path = copy(connection.path);
    request->host = copy(connection.host);
    request->contentType = copy(body->contentType);
    request->contentLength = body->length;
    if (body->length == -1)
        request->transferEncoding = copy("chunked");
    request->connection = copy("Keep-Alive");
    request->authorization = connection.authorization;
    connection.authorization = nullptr;
    request->extraHeaders = copy(extraHeaders);
    // A plain request is read by the proxy itself, which needs the absolute host and its own
    // authorization. With https (scheme 1) the proxy carries a tunnel, so its secret stays in
    // connection and is freed below.
    if (proxy && connection.scheme != 1)
    {
        request->absoluteHost = copy(connection.host);
        request->proxyConnection = copy("Keep-Alive");
        request->proxyAuthorization = connection.proxyAuthorization;
        connection.proxyAuthorization = nullptr;
    }
    FreeConnection(&connection);
    if (!copied)
        return HTTP_E_OUT_OF_MEMORY;
    code = HttpSendHead(handle->transport, request, true);
    if (code != HTTP_OK)
        return code;
    handle->state = body->length == -1 ? HTTP_STATE_WRITING_CHUNKED : HTTP_STATE_WRITING_LENGTH;
    return HTTP_OK;
}
}  // namespace

// Opens a handle for one request. A GET, or a POST whose body is given or empty, is sent here and
// its handle is ready for reading; a POST body without data and with a nonzero length leaves the
// handle ready for writing.
int HttpOpenRequest(int method, const _HTTP_TARGET_A* target, const _HTTP_CREDENTIALS_A* credentials,
                    const _HTTP_BODY_A* body, _HTTP_HANDLE_A** handleOut, const char* extraHeaders,
                    int32_t timeoutSeconds, const _HTTP_TLS_SETTINGS_A* tlsSettings,
                    const _HTTP_VERIFIER_A* verifier, _HTTP_RESULT_A* result)
{
    if (!handleOut || !target)
        return HTTP_E_INVALID_ARGUMENT;
    if (method == HTTP_METHOD_POST && body && body->data && body->length == -1)
        return HTTP_E_INVALID_ARGUMENT;
    if (method != HTTP_METHOD_GET && method != HTTP_METHOD_POST)
        return HTTP_E_INVALID_ARGUMENT;
    *handleOut = nullptr;
    // The argument checks above return without touching *handleOut; from here a failure leaves it
    // null.
    _HTTP_HANDLE_A* handle = new (std::nothrow) _HTTP_HANDLE_A;
    if (!handle)
        return HTTP_E_OUT_OF_MEMORY;
    // A streamed body's response is read later through the handle.
    handle->statusTable = target->statusTable;
    int code;
    const bool streamed = method == HTTP_METHOD_POST && body && !body->data && body->length != 0;
    if (streamed)
        code = OpenStreamedPost(target, credentials, body, handle, extraHeaders, timeoutSeconds, tlsSettings,
                                verifier, result);
    else
    {
        _HTTP_EXCHANGE_A exchange{
            0, nullptr, body ? body->query : nullptr, body ? body->contentType : nullptr, 0, nullptr, false};
        if (method == HTTP_METHOD_POST && body)
        {
            // A length of -1 cannot reach this cast: with data it was refused above, and without
            // data the request is streamed.
            exchange.bodyLength = static_cast<uint64_t>(body->length);
            exchange.bodyData = body->data;
        }
        _HTTP_CONNECTION_A connection;
        ClearConnection(&connection);
        code = RunRequest(method, target, credentials, &exchange, &connection, HTTP_MODE_LEAVE_BODY,
                          extraHeaders, timeoutSeconds, tlsSettings, verifier, result);
        if (code == HTTP_OK)
        {
            handle->transport = connection.transport;
            handle->response = connection.response;
            connection.transport = nullptr;
            connection.response = nullptr;
            handle->state = HTTP_STATE_READING;
            handle->bodyPosition = 0;
            handle->bodySize = -1;
        }
        FreeConnection(&connection);
    }
    if (code != HTTP_OK)
    {
        FreeHandle(handle);
        return code;
    }
    *handleOut = handle;
    return HTTP_OK;
}

int HttpCloseRequest(_HTTP_HANDLE_A* handle)
{
    if (!handle)
        return HTTP_E_INVALID_ARGUMENT;
    FreeHandle(handle);
    return HTTP_OK;
}

// Answers once the handle is reading or finished; while a body is still being written the result
// is HTTP_E_NOT_READING. A null length makes the call a plain check.
int HttpGetContentLength(_HTTP_HANDLE_A* handle, int64_t* length)
{
    if (!handle)
        return HTTP_E_INVALID_ARGUMENT;
    if (handle->state != HTTP_STATE_READING && handle->state != HTTP_STATE_FINISHED)
        return HTTP_E_NOT_READING;
    if (!handle->response)
        return HTTP_E_NO_RESPONSE;
    if (length)
        *length = handle->response->contentLength;
    return HTTP_OK;
}

// Hands out a heap copy that the caller must free. A response without a content type gives its own
// code, and a null text tests for the type without copying it.
int HttpGetContentType(_HTTP_HANDLE_A* handle, char** text)
{
    if (!handle)
        return HTTP_E_INVALID_ARGUMENT;
    if (handle->state != HTTP_STATE_READING && handle->state != HTTP_STATE_FINISHED)
        return HTTP_E_NOT_READING;
    if (!handle->response)
        return HTTP_E_NO_RESPONSE;
    if (handle->response->contentType.empty())
        return HTTP_E_NO_CONTENT_TYPE;
    if (text)
    {
        *text = HeapCopy(handle->response->contentType);
        if (!*text)
            return HTTP_E_OUT_OF_MEMORY;
    }
    return HTTP_OK;
}

// Needs a transport but no particular state. The outputs are optional and are written after the
// lookup succeeds; if copying the address fails, port and family are left unwritten.
int HttpGetPeerAddress(_HTTP_HANDLE_A* handle, char** text, uint16_t* port, int32_t* family)
{
    if (!handle || !handle->transport)
        return HTTP_E_INVALID_ARGUMENT;
    char area[46];
    uint16_t value = 0;
    int32_t kind = -1;
    if (!handle->transport->GetPeerAddress(area, sizeof(area), &value, &kind))
        return HTTP_E_NOT_READING;
    if (text)
    {
        *text = HeapCopy(area);
        if (!*text)
            return HTTP_E_OUT_OF_MEMORY;
    }
    if (port)
        *port = value;
    if (family)
        *family = kind;
    return HTTP_OK;
}
