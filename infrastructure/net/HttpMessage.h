#pragma once
// The HTTP/1.1 wire format of the client: request heads, response heads and
// their status codes, bodies framed by Content-Length, by chunks or by the
// connection's end, and request bodies of announced length or in chunks.
#include <stdint.h>

#include <string>
#include <vector>

class CTransportSSL;

/// A request. Texts are zero-terminated or null; a text is set when it is
/// neither null nor empty. The two authorization values are heap texts
/// (malloc) owned by the record's user.
struct _HTTP_REQUEST_A
{
    const char* method;
    int32_t scheme;  ///< 1 "https://", 0 "http://", other: none (before an absolute host)
    const char* absoluteHost;
    uint32_t port;
    const char* path;
    const char* query;
    const char* host;
    const char* contentType;
    int64_t contentLength;  ///< -1 writes no Content-Length
    const char* transferEncoding;
    const char* connection;
    const char* proxyConnection;
    char* authorization;
    char* proxyAuthorization;
    const char* extraHeaders;  ///< lines each ending in CR LF
};

/// What a response head said.
struct _HTTP_RESPONSE_A
{
    int32_t status = 0;
    int32_t major = 0;
    int32_t minor = 0;
    std::string contentType;
    int32_t transferCoding = -1;   ///< -1 none, 0 identity, 1 chunked
    int32_t connection = -1;       ///< -1 none, 0 Keep-Alive, 1 Close
    int32_t proxyConnection = -1;  ///< the same for Proxy-Connection
    int64_t contentLength = -1;
    std::vector<std::string> proxyChallenges;
    std::vector<std::string> serverChallenges;
    std::string location;
    std::string entityTag;
    std::string lastModified;
    int32_t retryAfter = 0;
    bool headComplete = false;
    bool bypassCache = false;
    uint64_t headBytes = 0;  ///< bytes of the head read so far (bounded); kept by Reset

    void Reset();
};

/// Result information for the caller.
struct _HTTP_RESULT_A
{
    int32_t retryAfter = 0;  ///< written only for status 503
    int32_t status = 0;
    std::string entityTag;
    std::string lastModified;
};

/// The tables that turn a response status into a result code. They differ in
/// four places: the platform table follows 308 as a redirect, reads 410 as
/// not found, 511 as network authentication and 0-99 as not found; the
/// download table reads 308 as not found (not followed), 410 as not
/// accepted, and 511 and 0-99 as server errors.
enum HttpStatusTable
{
    HTTP_STATUS_TABLE_PLATFORM = 0,
    HTTP_STATUS_TABLE_DOWNLOAD = 1
};

/// Request handle states.
enum HttpHandleState
{
    HTTP_STATE_WRITING_LENGTH = 1,
    HTTP_STATE_WRITING_CHUNKED = 2,
    HTTP_STATE_BODY_WRITTEN = 3,
    HTTP_STATE_READING = 4,
    HTTP_STATE_FINISHED = 5,
    HTTP_STATE_FAILED = 6
};

struct _HTTP_HANDLE_A
{
    CTransportSSL* transport = nullptr;
    _HTTP_REQUEST_A* request = nullptr;
    _HTTP_RESPONSE_A* response = nullptr;
    int32_t state = 0;
    uint64_t bodyWritten = 0;
    uint64_t bodyPosition = 0;
    int64_t bodySize = -1;
    std::string partialLine;
    int32_t statusTable = HTTP_STATUS_TABLE_PLATFORM;  ///< how the response status is read
};

/// A new response record in the reset state, or null when memory is short.
_HTTP_RESPONSE_A* HttpNewResponse();

int HttpSendHead(CTransportSSL* transport, const _HTTP_REQUEST_A* request, bool flush);
int HttpReadLine(CTransportSSL* transport, std::string& line, bool wait);
int HttpReadHead(CTransportSSL* transport, _HTTP_RESPONSE_A* response, bool wait, std::string& partialLine);
/// The result code of a status by the platform table.
int HttpStatusToResult(int32_t status);
/// The result code of a status by the given table (an HttpStatusTable value;
/// any other value reads as the platform table).
int HttpStatusToResult(int32_t status, int32_t table);
void HttpFillResultInfo(_HTTP_RESULT_A* result, int code, const _HTTP_RESPONSE_A* response);
int HttpReadBody(_HTTP_HANDLE_A* handle, void* buffer, uint64_t size, uint64_t* count, bool wait);
int HttpDrainBody(CTransportSSL* transport, _HTTP_RESPONSE_A* response);
void HttpKeepOrClose(const _HTTP_RESPONSE_A* response, CTransportSSL* transport);

/// Reads the response of a handle: 0 with a count, 20020 at the end of the
/// body, 20021 when nothing is there without waiting, or a failure code.
int HttpReadResponse(_HTTP_HANDLE_A* handle, void* buffer, uint64_t size, uint64_t* count, bool wait,
                     _HTTP_RESULT_A* result);
/// Writes a piece of a streamed request body; a write of length 0 ends a
/// chunked body.
int HttpWriteRequestBody(_HTTP_HANDLE_A* handle, const void* data, uint64_t length);
