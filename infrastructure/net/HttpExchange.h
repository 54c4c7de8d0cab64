#pragma once
// One HTTP exchange: send a request, read the response head, answer a 401 or
// 407 once with Basic credentials, repeat a request whose response asks to
// bypass caches, then read, leave or discard the body. Also the proxy
// decisions of a hop and the CONNECT tunnel for HTTPS through a proxy.
#include "infrastructure/net/HttpMessage.h"

#include <stdint.h>

struct _HTTP_TARGET_A;

/// Credentials for the server and the proxy; each text may be null.
struct _HTTP_CREDENTIALS_A
{
    const char* serverUser;
    const char* serverPassword;
    const char* proxyUser;
    const char* proxyPassword;
};

struct _HTTP_MESSAGE_A
{
    _HTTP_REQUEST_A* request;
    const void* bodyData;
    uint64_t bodyLength;
    int32_t statusTable;  ///< HttpStatusTable of the response
};

struct _HTTP_REPLY_A
{
    _HTTP_RESPONSE_A* response;
    void* destination;
    uint64_t destinationSize;  ///< in: the buffer's size; out: body bytes stored
    bool keepBody;
};

enum HttpExchangeMode
{
    HTTP_MODE_READ_BODY = 0,
    HTTP_MODE_LEAVE_BODY = 1,
    HTTP_MODE_DISCARD_BODY = 2
};

using HttpReopenFunction = int (*)(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials,
                                   void* argument);

int HttpExchange(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials, _HTTP_MESSAGE_A* message,
                 _HTTP_REPLY_A* reply, int mode, int retryLimit, HttpReopenFunction reopen,
                 void* reopenArgument, _HTTP_RESULT_A* result);
int HttpPrepareAndExchange(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials,
                           _HTTP_MESSAGE_A* message, _HTTP_REPLY_A* reply, int mode, int retryLimit,
                           bool fresh, _HTTP_RESULT_A* result);
int HttpOpenTunnel(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials,
                   _HTTP_MESSAGE_A* message);
int HttpReopenTunnel(CTransportSSL* transport, const _HTTP_CREDENTIALS_A* credentials, void* message);
int HttpChooseBasic(const char* user, const char* password, bool proxy,
                    const std::vector<std::string>& challenges, _HTTP_REQUEST_A* request);
int HttpBasicAuthorization(const char* user, const char* password, bool proxy, _HTTP_REQUEST_A* request);

/// The connection step of a hop: opens the transport directly or through
/// the target's proxy. Returns 0 or a code; tells whether the hop goes
/// through the proxy and whether the connection was opened for it.
int HttpConnectHop(CTransportSSL* transport, const _HTTP_TARGET_A* target, const char* host, int32_t port,
                   int32_t timeoutSeconds, bool* viaProxy, bool* fresh);
