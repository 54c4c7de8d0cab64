/*
 * Runs one hop of an HTTP request: connects to the server or its proxy, opens a CONNECT tunnel
 * when https goes through a proxy, then sends the request and deals with the answer.
 * HttpConnectHop reports whether the connection is new, and HttpPrepareAndExchange needs that to
 * decide on a tunnel before it enters the loop in HttpExchange. That loop repeats the request
 * after an authentication challenge or a cache bypass. Authorization texts are heap values that
 * the loop may free and replace, so each layer works on a copy of the request and hands the
 * current pointers back to its caller.
 */
#include "infrastructure/net/HttpExchange.h"

#include "infrastructure/net/HttpClient.h"
#include "infrastructure/net/HttpResult.h"
#include "infrastructure/net/HttpText.h"
#include "infrastructure/net/Transport.h"
#include "infrastructure/utilities/base64/Base64.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

namespace
{
// Counted down once per bypass response: the tenth one ends the request, so at most nine repeats
// are sent for this reason.
constexpr int kBypassRepeats = 10;

using Brix::Http::IsSet;

// Gives the same code a challenge status maps to, so a challenge that can't be answered looks to
// the caller like one that was refused.
int FailureCode(bool proxy)
{
    return proxy ? HTTP_E_PROXY_AUTH_REQUIRED : HTTP_E_AUTH_REQUIRED;
}

// Reads the body into the reply's buffer until it is full or the body ends.
int ReadIntoDestination(CTransportSSL* transport, _HTTP_REPLY_A* reply)
{
    if (!reply->destination || reply->destinationSize == 0)
    {
        // The size field doubles as the count of stored bytes, so it must read 0 when nothing
        // could be stored.
        reply->destinationSize = 0;
        return HTTP_E_INVALID_ARGUMENT;
    }
    _HTTP_HANDLE_A handle;
    handle.transport = transport;
    handle.response = reply->response;
    const uint64_t size = reply->destinationSize;
    uint64_t stored = 0;
    int code = HTTP_OK;
    // One read may return less than asked, so each pass continues behind the bytes already stored.
    // With a 100-byte buffer and reads of 60 and 40 bytes, the second pass asks for 40 and the
    // loop ends without looking for more body.
    while (stored < size)
    {
        uint64_t count = 0;
        code = HttpReadBody(&handle, static_cast<char*>(reply->destination) + stored, size - stored, &count,
                            true);
        if (code != HTTP_OK)
            break;
        stored += count;
    }
    // A body shorter than the buffer is the normal case, not an error.
    if (code == HTTP_E_END_OF_BODY)
        code = HTTP_OK;
    // After a failed read the count drops to 0 although some bytes may already be in the buffer,
    // so a partial body is never reported as usable.
    reply->destinationSize = code == HTTP_OK ? stored : 0;
    return code;
}
}  // namespace

// Builds "Basic " plus the Base64 form of user:password and stores it in the request as a heap
// text. User "ab" with a null password gives "ab:" and so "Basic YWI6". The old pointer is
// overwritten without being freed, so the caller must release it first, as HttpExchange does.
int HttpBasicAuthorization(const char* user, const char* password, bool proxy, _HTTP_REQUEST_A* request)
{
    using Brix::Http::WipeBytes;
    using Brix::Http::WipeText;
    std::string plain;
    // Reserving the full length keeps the appends from reallocating, which would leave unwiped
    // pieces of the password in freed memory.
    plain.reserve((user ? strlen(user) : 0) + 1 + (password ? strlen(password) : 0));
    plain += user ? user : "";
    plain += ':';
    plain += password ? password : "";
    char area[1024];
    uint64_t written = 0;
    std::string encoded;
    // Short credentials fit the stack buffer. If they don't, the failed call has set written to
    // the size needed, and the second attempt allocates exactly that.
    bool ok = Base64Encode(plain.data(), plain.size(), area, sizeof(area), &written);
    if (ok)
        encoded = area;
    else
    {
        char* larger = static_cast<char*>(malloc(written));
        if (!larger)
        {
            WipeText(plain);
            return HTTP_E_OUT_OF_MEMORY;
        }
        ok = Base64Encode(plain.data(), plain.size(), larger, written, &written);
        if (ok)
            encoded = larger;
        WipeBytes(larger, written);
        free(larger);
    }
    // Neither the clear text nor any copy of its encoding outlives the call
    // except the request's header value.
    WipeText(plain);
    WipeBytes(area, sizeof(area));
    if (!ok)
        return FailureCode(proxy);
    std::string value;
    // 6 is the length of "Basic "; as above, the reserve avoids stray copies.
    value.reserve(6 + encoded.size());
    value += "Basic ";
    value += encoded;
    WipeText(encoded);
    char* text = Brix::Http::HeapCopy(value);
    WipeText(value);
    if (!text)
        return HTTP_E_OUT_OF_MEMORY;
    // From here the request owns the text.
    if (proxy)
        request->proxyAuthorization = text;
    else
        request->authorization = text;
    return HTTP_OK;
}

// Takes the first challenge whose text starts with "Basic" in any letter case. If the server
// offers other schemes only, nothing is built and the challenge counts as unanswered.
int HttpChooseBasic(const char* user, const char* password, bool proxy,
                    const std::vector<std::string>& challenges, _HTTP_REQUEST_A* request)
{
    for (const std::string& challenge : challenges)
        if (strncasecmp(challenge.c_str(), "BASIC", 5) == 0)
            return HttpBasicAuthorization(user, password, proxy, request);
    return FailureCode(proxy);
}

int HttpExchange(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials, _HTTP_MESSAGE_A* message,
                 _HTTP_REPLY_A* reply, int mode, int retryLimit, HttpReopenFunction reopen,
                 void* reopenArgument, _HTTP_RESULT_A* result)
{
    if (!message || !message->request || !reply || !reply->response)
        return HTTP_E_INVALID_ARGUMENT;
    _HTTP_REQUEST_A* original = message->request;
    const bool isGet = original->method && strcasecmp(original->method, "GET") == 0;
    if (isGet && message->bodyData && message->bodyLength != 0)
        return HTTP_E_INVALID_ARGUMENT;
    if (original->method && strcasecmp(original->method, "POST") == 0 && IsSet(original->query))
        return HTTP_E_INVALID_ARGUMENT;
    // The loop changes this copy only, but the copy shares its text pointers with the original
    // until a challenge replaces them.
    _HTTP_REQUEST_A copy = *original;
    if (isGet)
        copy.contentLength = -1;
    // Every exit from here on must go through finish. Answering a challenge frees the old
    // authorization text, and without this hand-back the original request would keep a dangling
    // pointer.
    auto finish = [&](int code)
    {
        original->authorization = copy.authorization;
        original->proxyAuthorization = copy.proxyAuthorization;
        return code;
    };
    if (retryLimit != -1)
        return finish(HTTP_OK);
    _HTTP_RESPONSE_A* response = reply->response;
    const uint64_t destinationSize = reply->destinationSize;
    // Server and proxy are tracked apart, so one request can answer both: a proxy challenge, then
    // a server challenge, then the final response makes three attempts.
    bool serverAnswered = false;
    bool proxyAnswered = false;
    int bypassLeft = kBypassRepeats;
    for (;;)
    {
        reply->destinationSize = destinationSize;
        // Attempt.
        int code = HttpSendHead(transport, &copy, false);
        if (code != HTTP_OK)
            return finish(code);
        // The body is sent again in full on each pass, so bodyData must stay valid until the
        // function returns.
        if (message->bodyData && message->bodyLength != 0)
        {
            const int64_t written =
                transport->Write(message->bodyData, static_cast<size_t>(message->bodyLength));
            // The transport reports a rejected certificate as -2, which is kept apart from other
            // send failures here and after the flush.
            if (written < 0)
                return finish(written == -2 ? HTTP_E_CERTIFICATE_REJECTED : HTTP_E_SEND_FAILED);
        }
        const int64_t flushed = transport->Flush();
        if (flushed < 0)
            return finish(flushed == -2 ? HTTP_E_CERTIFICATE_REJECTED : HTTP_E_SEND_FAILED);
        std::string partial;
        code = HttpReadHead(transport, response, true, partial);
        if (code != HTTP_OK)
        {
            // Failure handling: nothing more can be read of this response.
            HttpKeepOrClose(response, transport);
            return finish(code);
        }
        code = HttpStatusToResult(response->status, message->statusTable);
        HttpFillResultInfo(result, code, response);

        // Challenges are recognised by the mapped result code, not the raw status, so the
        // message's status table decides what counts as one.
        const bool serverChallenge = code == HTTP_E_AUTH_REQUIRED;
        const bool proxyChallenge = code == HTTP_E_PROXY_AUTH_REQUIRED;
        if (serverChallenge || proxyChallenge)
        {
            // Without credentials or a user name the challenge is handled below like any other
            // error response.
            const char* user =
                credentials ? (serverChallenge ? credentials->serverUser : credentials->proxyUser) : nullptr;
            bool& answered = serverChallenge ? serverAnswered : proxyAnswered;
            // A second challenge from the same side means the credentials were refused; sending
            // them again would loop forever.
            if (user && answered)
                return finish(code);
            if (user)
            {
                // Answer the challenge once.
                const int drained = HttpDrainBody(transport, response);
                // The rest of this body must be off the connection first, or its bytes would be
                // taken for the start of the next response.
                if (drained != HTTP_OK)
                    return finish(drained);
                HttpKeepOrClose(response, transport);
                // A closed connection has lost its tunnel, so the tunnel must be set up again
                // before the request is repeated.
                if (reopen && !transport->IsOpen())
                {
                    const int reopened = reopen(transport, credentials, reopenArgument);
                    if (reopened != HTTP_OK)
                        return finish(reopened);
                }
                int built;
                if (serverChallenge)
                {
                    Brix::Http::FreeSecret(copy.authorization);
                    // Cleared right after the free, so that finish hands back null rather than a
                    // freed pointer if building the new value fails.
                    copy.authorization = nullptr;
                    built = HttpChooseBasic(credentials->serverUser, credentials->serverPassword, false,
                                            response->serverChallenges, &copy);
                }
                else
                {
                    Brix::Http::FreeSecret(copy.proxyAuthorization);
                    copy.proxyAuthorization = nullptr;
                    built = HttpChooseBasic(credentials->proxyUser, credentials->proxyPassword, true,
                                            response->proxyChallenges, &copy);
                }
                answered = true;
                if (built != HTTP_OK)
                    return finish(built);
                continue;
            }
        }
        if (code != HTTP_OK && !reply->keepBody)
        {
            // The outcome of the drain is ignored because the error status is what the caller
            // needs to know.
            HttpDrainBody(transport, response);
            HttpKeepOrClose(response, transport);
            return finish(code);
        }
        // Success handling (also for a failure whose body the caller keeps).
        if (response->bypassCache)
        {
            // The response is thrown away and the same request sent again, even if its status was
            // an error whose body the caller wanted.
            const int drained = HttpDrainBody(transport, response);
            HttpKeepOrClose(response, transport);
            if (--bypassLeft <= 0)
                return finish(HTTP_E_BYPASS_LOOP);
            if (drained != HTTP_OK)
                return finish(drained);
            continue;
        }
        if (mode == HTTP_MODE_DISCARD_BODY)
        {
            const int drained = HttpDrainBody(transport, response);
            HttpKeepOrClose(response, transport);
            return finish(code != HTTP_OK ? code : drained);
        }
        if (mode == HTTP_MODE_READ_BODY)
        {
            const int read = ReadIntoDestination(transport, reply);
            HttpKeepOrClose(response, transport);
            // An error status outranks the outcome of reading: with keepBody set, a 404 page lands
            // in the buffer and the call still returns the error code.
            return finish(code != HTTP_OK ? code : read);
        }
        // The remaining mode leaves the body unread on the transport and the connection undecided;
        // both are now up to the caller.
        return finish(code);
    }
}

// Asks the proxy for a tunnel with an unencrypted CONNECT and then restores the TLS mode found on
// entry. When a tunnel is reopened in the middle of an https exchange that mode is 1, so the
// repeated request is encrypted again.
int HttpOpenTunnel(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials, _HTTP_MESSAGE_A* message)
{
    if (!message || !message->request)
        return HTTP_E_INVALID_ARGUMENT;
    const _HTTP_REQUEST_A* from = message->request;
    const int32_t savedMode = transport->TlsMode();
    if (transport->SetTlsMode(0) != HTTP_OK)
        return HTTP_E_CONNECT_FAILED;
    _HTTP_REQUEST_A connect{};
    connect.method = "CONNECT";
    connect.scheme = -1;
    connect.absoluteHost = from->absoluteHost;
    connect.port = from->port;
    connect.path = nullptr;
    connect.query = from->query;
    connect.host = from->host;
    connect.contentLength = 0;
    connect.proxyConnection = from->proxyConnection;
    connect.proxyAuthorization = from->proxyAuthorization;
    _HTTP_MESSAGE_A connectMessage{&connect, nullptr, 0, message->statusTable};
    _HTTP_RESPONSE_A response;
    _HTTP_REPLY_A reply{&response, nullptr, 0, false};
    // The body is left alone because whatever follows a successful CONNECT head belongs to the
    // tunnel. No reopen function is passed, which keeps a tunnel from trying to open another one
    // inside itself.
    const int code = HttpExchange(transport, credentials, &connectMessage, &reply, HTTP_MODE_LEAVE_BODY, -1,
                                  nullptr, nullptr, nullptr);
    // Starts out null and is set only if the proxy answered with a server challenge; nobody else
    // would free it.
    Brix::Http::FreeSecret(connect.authorization);
    // The proxy authorization last used goes back to the request, so that
    // later tunnels of the same request send it at once.
    // (An exchange that built a new value has already freed the old one.)
    message->request->proxyAuthorization = connect.proxyAuthorization;
    if (code != HTTP_OK)
    {
        transport->SetTlsMode(savedMode);
        return code;
    }
    if (transport->SetTlsMode(savedMode) != HTTP_OK)
        return HTTP_E_CONNECT_FAILED;
    return HTTP_OK;
}

// Adapts HttpOpenTunnel to the reopen callback. The argument must be the outer message, since the
// inner one no longer has the absolute host and proxy fields that CONNECT needs.
int HttpReopenTunnel(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials, void* message)
{
    if (!message)
        return HTTP_E_INVALID_ARGUMENT;
    return HttpOpenTunnel(transport, credentials, static_cast<_HTTP_MESSAGE_A*>(message));
}

int HttpPrepareAndExchange(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials,
                           _HTTP_MESSAGE_A* message, _HTTP_REPLY_A* reply, int mode, int retryLimit,
                           bool fresh, _HTTP_RESULT_A* result)
{
    if (!message || !message->request)
        return HTTP_E_INVALID_ARGUMENT;
    _HTTP_REQUEST_A* request = message->request;
    // Only https through a proxy needs a tunnel; a plain http request with an absolute host goes
    // to the proxy directly.
    const bool tunnel = request->scheme == 1 && IsSet(request->absoluteHost);
    // A reused connection already has its tunnel, and a second CONNECT would travel through it to
    // the server.
    if (tunnel && fresh)
    {
        const int code = HttpOpenTunnel(transport, credentials, message);
        if (code != HTTP_OK)
            return code;
    }
    // Must come after the tunnel is open, because the proxy reads CONNECT in clear text.
    if (transport->SetTlsMode(request->scheme == 1 ? 1 : 0) != HTTP_OK)
        return HTTP_E_CONNECT_FAILED;
    _HTTP_REQUEST_A copy = *request;
    _HTTP_MESSAGE_A inner{&copy, message->bodyData, message->bodyLength, message->statusTable};
    int code;
    if (tunnel)
    {
        // Inside the tunnel the request goes to the server: what belonged to
        // the CONNECT stays out of it.
        copy.absoluteHost = nullptr;
        copy.proxyConnection = nullptr;
        copy.proxyAuthorization = nullptr;
        code = HttpExchange(transport, credentials, &inner, reply, mode, retryLimit, HttpReopenTunnel,
                            message, result);
        request->authorization = copy.authorization;
        // Holds a value only if a proxy challenge was answered inside the tunnel. The request
        // keeps the one used for CONNECT, so this one is released here.
        Brix::Http::FreeSecret(copy.proxyAuthorization);
    }
    else
    {
        code =
            HttpExchange(transport, credentials, &inner, reply, mode, retryLimit, nullptr, nullptr, result);
        request->authorization = copy.authorization;
        request->proxyAuthorization = copy.proxyAuthorization;
    }
    return code;
}

// Connects for one hop and reports through viaProxy and fresh how the connection came about. Both
// are set on failure too.
int HttpConnectHop(CTransportSSL* transport, const _HTTP_TARGET_A* target, const char* host, int32_t port,
                   int32_t timeoutSeconds, bool* viaProxy, bool* fresh)
{
    *viaProxy = false;
    *fresh = false;
    if (IsSet(target->proxyHost))
    {
        // Neither host nor port is compared here, so a tunnel that leads to another server must be
        // closed before the call.
        if (transport->IsOpen())
        {
            *viaProxy = true;
            return HTTP_OK;
        }
        *fresh = true;
        // The two translated codes let the caller tell an unreachable proxy from an unreachable
        // server; other codes pass unchanged.
        int code = transport->ConnectVia(host, target->proxyPort, 0, timeoutSeconds, target->proxyHost);
        if (code == HTTP_E_HOST_NOT_FOUND)
            code = HTTP_E_PROXY_NOT_FOUND;
        else if (code == HTTP_E_CONNECT_FAILED)
            code = HTTP_E_PROXY_UNREACHABLE;
        // Falls back to a direct connection only when the proxy itself couldn't be reached.
        // viaProxy then stays false, while fresh is already true.
        if (target->proxyFallback && (code == HTTP_E_PROXY_NOT_FOUND || code == HTTP_E_PROXY_UNREACHABLE))
        {
            transport->Close();
            return transport->Connect(host, port, 0, timeoutSeconds);
        }
        *viaProxy = true;
        return code;
    }
    *fresh = true;
    return transport->Connect(host, port, 0, timeoutSeconds);
}
