/*
 * Writes request heads and bodies to a transport and turns the bytes that come back into a
 * response record, a result code and body data. HttpReadResponse drives the reading side: it
 * parses the head through HttpReadHead, HttpReadLine and HandleHeaderLine, maps the status, then
 * hands out body pieces from HttpReadBody. The handle's state gives the order of calls: a request
 * body must be fully written before the response is read, and a failure ends the sequence. With
 * wait false, a call may stop in the middle of a line, so the handle's partialLine, bodyPosition
 * and bodySize carry the progress to the next call.
 */
#include "infrastructure/net/HttpMessage.h"

#include "infrastructure/net/HttpResult.h"
#include "infrastructure/net/HttpText.h"
#include "infrastructure/net/Transport.h"
#include "infrastructure/platform/Strings.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>

namespace
{
// A server cannot make the client hold unbounded heads: one line and one
// head (interim heads included) are limited.
constexpr size_t kMaxLine = 64 * 1024;
// Checked in HttpReadHead against headBytes, which also counts the line just read, so a head of
// exactly 262144 bytes still passes.
constexpr uint64_t kMaxHead = 256 * 1024;
// Size of the stack buffer into which HttpDrainBody reads the bytes it throws away.
constexpr uint64_t kDrainPiece = 1024;

using Brix::Http::IsSet;

// Compares only as many characters as the prefix has; a text shorter than the prefix fails at its
// terminating zero.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Index of the value in the list by prefix comparison without regard to case;
// -1 when none matches.
int32_t IndexOf(const std::string& value, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (strncasecmp(value.c_str(), names[i], strlen(names[i])) == 0)
            return i;
    return -1;
}

// The order is part of the contract: the index is stored in connection and proxyConnection, and
// HttpKeepOrClose tests for 1, Close.
const char* const kConnectionNames[] = {"Keep-Alive", "Close"};
// Index 1 is what HttpReadBody tests to choose chunk framing, so entries must not be reordered.
const char* const kCodingNames[] = {"identity", "chunked"};

void AppendDecimal(std::string& text, uint64_t value)
{
    char digits[24];
    snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(value));
    text += digits;
}

// Parses "major.minor status"; false when any part is missing.
bool ParseStatusLine(const char* value, _HTTP_RESPONSE_A* response)
{
    // Parsed into locals first, so a malformed line leaves the response's version and status as
    // they were. For "1.1 200 OK" the first number stops at the dot, the second at the space, and
    // the third yields 200; the reason text is not looked at.
    int32_t major = 0, minor = 0, status = 0;
    char* end = nullptr;
    if (PlatformStrToLong32(value, &major, &end, 0) != 0 || *end != '.')
        return false;
    const char* minorText = end + 1;
    // A line that ends right after the minor version, such as "1.1", has no status and is refused
    // here.
    if (PlatformStrToLong32(minorText, &minor, &end, 0) != 0 || *end == '\0')
        return false;
    if (PlatformStrToLong32(end, &status, &end, 10) != 0)
        return false;
    response->major = major;
    response->minor = minor;
    response->status = status;
    return true;
}

// Content-Length: an unsigned number whose base follows its prefix. Values
// without digits, beyond the signed 64-bit range, or a second value that
// differs from the first make the head malformed.
bool ParseContentLength(const char* value, _HTTP_RESPONSE_A* response)
{
    // strtoull accepts a sign and would turn "-1" into a huge positive number, so signed values
    // are refused before the conversion.
    if (*value == '-' || *value == '+')
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // make a good length look too large.
    errno = 0;
    char* end = nullptr;
    const unsigned long long length = strtoull(value, &end, 0);
    // The length is stored as a signed number in which -1 means no length given, hence the limit
    // at INT64_MAX.
    if (end == value || errno == ERANGE || length > static_cast<unsigned long long>(INT64_MAX))
        return false;
    const int64_t parsed = static_cast<int64_t>(length);
    // The same length sent twice is accepted: 500 and 500 pass, 500 and 600 fail the head.
    if (response->contentLength != -1 && response->contentLength != parsed)
        return false;
    response->contentLength = parsed;
    return true;
}

// Applies one head line; false when the line makes the head malformed.
bool HandleHeaderLine(const std::string& line, _HTTP_RESPONSE_A* response)
{
    // Each entry pairs the start of a line with the case that handles it. The names include the
    // colon where the value must follow it directly, and matching starts at the line's first
    // character, so "Connection:" does not catch a "Proxy-Connection:" line.
    struct Header
    {
        const char* name;
        int kind;
    };
    static const Header kHeaders[] = {
        {"HTTP/", 0},
        {"Content-Length:", 1},
        {"Connection:", 2},
        {"Transfer-Encoding:", 3},
        {"Location:", 4},
        {"ETag:", 5},
        {"Content-Type:", 6},
        {"Proxy-Connection:", 7},
        {"Proxy-Authenticate:", 8},
        {"WWW-Authenticate:", 9},
        {"\r\n", 10},
        {"X-Bypass-Cache", 11},
        {"Retry-After:", 12},
        {"Last-Modified:", 13},
    };
    for (const Header& header : kHeaders)
    {
        if (!StartsWithNoCase(line.c_str(), header.name))
            continue;
        // Cuts the value out of the line by skipping blanks after the name and the line ending at
        // the back: "Location:  /a" with its CR LF becomes "/a". Blanks before the line ending
        // stay in the value.
        size_t start = strlen(header.name);
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        size_t stop = line.size();
        while (stop > start && (line[stop - 1] == '\r' || line[stop - 1] == '\n'))
            --stop;
        std::string value = line.substr(start, stop - start);
        switch (header.kind)
        {
            case 0:
                return ParseStatusLine(value.c_str(), response);
            case 1:
                return ParseContentLength(value.c_str(), response);
            case 2:
                // The first recognized value counts. An unknown one leaves -1, so a later line of
                // the same name can still set the field; transferCoding and proxyConnection work
                // the same way.
                if (response->connection == -1)
                    response->connection = IndexOf(value, kConnectionNames, 2);
                return true;
            case 3:
                if (response->transferCoding == -1)
                    response->transferCoding = IndexOf(value, kCodingNames, 2);
                return true;
            case 4:
                // Unlike the fields guarded by -1, a repeated line of this kind replaces the
                // earlier value.
                response->location = std::move(value);
                return true;
            case 5:
                response->entityTag = std::move(value);
                return true;
            case 6:
                response->contentType = std::move(value);
                return true;
            case 7:
                if (response->proxyConnection == -1)
                    response->proxyConnection = IndexOf(value, kConnectionNames, 2);
                return true;
            case 8:
                // Challenges are collected, not replaced, because a server may offer several
                // schemes on separate lines.
                response->proxyChallenges.push_back(std::move(value));
                return true;
            case 9:
                response->serverChallenges.push_back(std::move(value));
                return true;
            case 10:
                // The blank line ends the head; this flag stops the inner loop of HttpReadHead and
                // lets HttpDrainBody read a body.
                response->headComplete = true;
                return true;
            case 11:
                // The name in the table has no colon, and the value is not looked at: the presence
                // of the line is enough.
                response->bypassCache = true;
                return true;
            case 12:
            {
                int32_t seconds = 0;
                // A value that is not a number, such as a date, leaves retryAfter unchanged and
                // does not fail the head.
                if (PlatformStrToLong32(value.c_str(), &seconds, nullptr, 10) == 0)
                    response->retryAfter = seconds;
                return true;
            }
            case 13:
                response->lastModified = std::move(value);
                return true;
        }
    }
    // Header lines not in the table are ignored and do not make the head malformed.
    return true;
}

// Receives up to size bytes, waiting or not, and passes the transport's code through. The count
// goes through a size_t because the transport counts in that type while body positions are 64-bit.
int ReceiveSome(CTransportSSL* transport, void* buffer, uint64_t size, uint64_t* count, bool wait)
{
    size_t received = 0;
    const int code = wait ? transport->ReceiveWait(buffer, static_cast<size_t>(size), &received)
                          : transport->Receive(buffer, static_cast<size_t>(size), &received);
    *count = received;
    return code;
}

}  // namespace

// Goes back to the "not seen" values, which the first-value tests in HandleHeaderLine and the
// length test in HttpReadBody rely on. headBytes stays, so that a run of interim heads cannot
// restart the size limit; HttpReadHead zeroes it itself for a new waiting read.
void _HTTP_RESPONSE_A::Reset()
{
    status = major = minor = 0;
    transferCoding = connection = proxyConnection = -1;
    contentLength = -1;
    retryAfter = 0;
    headComplete = bypassCache = false;
    contentType.clear();
    location.clear();
    entityTag.clear();
    lastModified.clear();
    proxyChallenges.clear();
    serverChallenges.clear();
}

_HTTP_RESPONSE_A* HttpNewResponse()
{
    // Ownership passes to the caller. A handle has no destructor that frees its response, so
    // whoever owns the handle must also release a record that HttpReadResponse created in it.
    return new (std::nothrow) _HTTP_RESPONSE_A;
}

// Builds the whole head in memory before it touches the transport, so an incomplete request or a
// failed allocation sends nothing. With flush false the head may stay buffered so that a body can
// follow; HttpWriteRequestBody flushes after the last piece.
int HttpSendHead(CTransportSSL* transport, const _HTTP_REQUEST_A* request, bool flush)
{
    if (!transport || !request || !IsSet(request->method) || !IsSet(request->host))
        return HTTP_E_SEND_FAILED;
    // CONNECT names a host and port instead of a resource, so it is the one method that may go
    // without a path.
    const bool connect = strcasecmp(request->method, "CONNECT") == 0;
    if (!connect && !IsSet(request->path))
        return HTTP_E_SEND_FAILED;
    std::string head;
    try
    {
        head.reserve(512);
        head += request->method;
        head += ' ';
        if (IsSet(request->absoluteHost))
        {
            if (request->scheme == 1)
                head += "https://";
            else if (request->scheme == 0)
                head += "http://";
            head += request->absoluteHost;
            head += ':';
            AppendDecimal(head, request->port);
        }
        if (IsSet(request->path))
            head += request->path;
        if (IsSet(request->query))
        {
            head += '?';
            head += request->query;
        }
        head += " HTTP/1.1\r\nHost: ";
        head += request->host;
        head += ':';
        AppendDecimal(head, request->port);
        head += "\r\n";
        if (IsSet(request->contentType))
            head.append("Content-Type: ").append(request->contentType).append("\r\n");
        // Only -1 leaves the header out; a length of 0 is written, which tells the server that the
        // body is empty.
        if (request->contentLength != -1)
        {
            head += "Content-Length: ";
            AppendDecimal(head, static_cast<uint64_t>(request->contentLength));
            head += "\r\n";
        }
        if (IsSet(request->transferEncoding))
            head.append("Transfer-Encoding: ").append(request->transferEncoding).append("\r\n");
        if (IsSet(request->connection))
            head.append("Connection: ").append(request->connection).append("\r\n");
        if (IsSet(request->proxyConnection))
            head.append("Proxy-Connection: ").append(request->proxyConnection).append("\r\n");
        // The value must hold a scheme and credentials separated by a space, as in "Basic abc"; a
        // lone word is left out without an error. The proxy value below follows the same rule.
        if (IsSet(request->authorization) && strchr(request->authorization, ' '))
            head.append("Authorization: ").append(request->authorization).append("\r\n");
        if (IsSet(request->proxyAuthorization) && strchr(request->proxyAuthorization, ' '))
            head.append("Proxy-Authorization: ").append(request->proxyAuthorization).append("\r\n");
        if (IsSet(request->extraHeaders))
            head += request->extraHeaders;
        // The blank line that ends the head; the extra headers must come before it and bring their
        // own line endings.
        head += "\r\n";
    }
    catch (const std::bad_alloc&)
    {
        return HTTP_E_SEND_FAILED;
    }
    if (transport->Reconnect() != HTTP_OK)
        return HTTP_E_SEND_FAILED;
    const int64_t written = transport->Write(head.data(), head.size());
    // The transport reports a rejected certificate as -2, which is kept apart from other failures
    // so that the caller can tell the two cases.
    if (written == -2)
        return HTTP_E_CERTIFICATE_REJECTED;
    if (written < 0)
        return HTTP_E_SEND_FAILED;
    if (flush)
    {
        const int64_t flushed = transport->Flush();
        if (flushed == -2)
            return HTTP_E_CERTIFICATE_REJECTED;
        if (flushed == -1)
            return HTTP_E_SEND_FAILED;
    }
    return HTTP_OK;
}

// Reads one byte at a time so that nothing after the line feed is taken from the transport: the
// bytes behind a head or a chunk size belong to the body. The line is returned with its ending.
int HttpReadLine(CTransportSSL* transport, std::string& line, bool wait)
{
    if (!transport)
        return HTTP_E_INVALID_ARGUMENT;
    // A waiting call starts a new line, while a call without waiting goes on with what an earlier
    // one left, so its caller must empty the line once it has been used.
    if (wait)
        line.clear();
    for (;;)
    {
        // Tested before each receive, so a line of exactly 65536 bytes is accepted if its last
        // byte is the line feed.
        if (line.size() >= kMaxLine)
        {
            line.clear();
            return HTTP_E_MALFORMED;
        }
        char byte = 0;
        size_t count = 0;
        const int code =
            wait ? transport->ReceiveWait(&byte, 1, &count) : transport->Receive(&byte, 1, &count);
        // The bytes read so far stay in the line for the next call.
        if (code == HTTP_E_NO_DATA_YET && !wait)
            return HTTP_E_NO_DATA_YET;
        // The connection's end counts as broken here too, because it came before the line was
        // complete.
        if (code != HTTP_OK)
        {
            line.clear();
            return HTTP_E_CONNECTION_BROKEN;
        }
        line += byte;
        if (byte == '\n')
            return HTTP_OK;
    }
}

// Feeds lines to HandleHeaderLine until the blank line. Without waiting it can return early and be
// called again with the same response and partialLine, which together hold all the progress. A
// malformed head closes the transport, since the position in the stream is no longer known.
int HttpReadHead(CTransportSSL* transport, _HTTP_RESPONSE_A* response, bool wait, std::string& partialLine)
{
    if (!transport || !response)
        return HTTP_E_INVALID_ARGUMENT;
    if (wait)
    {
        response->Reset();
        response->headBytes = 0;
        partialLine.clear();
    }
    for (;;)
    {
        while (!response->headComplete)
        {
            const int code = HttpReadLine(transport, partialLine, wait);
            if (code == HTTP_E_NO_DATA_YET)
                return HTTP_E_NO_DATA_YET;
            if (code == HTTP_E_MALFORMED)
            {
                transport->Close();
                return HTTP_E_MALFORMED;
            }
            if (code != HTTP_OK)
                return HTTP_E_INCOMPLETE;
            response->headBytes += partialLine.size();
            const bool handled = response->headBytes <= kMaxHead && HandleHeaderLine(partialLine, response);
            // Emptied before the result is tested, because without waiting HttpReadLine would
            // append the next line to this one.
            partialLine.clear();
            if (!handled)
            {
                transport->Close();
                return HTTP_E_MALFORMED;
            }
        }
        if (response->status != 100)
            return HTTP_OK;
        // An interim 100 response: the real head follows.
        response->Reset();
    }
}

int HttpStatusToResult(int32_t status)
{
    // The single statuses below must be tested before the ranges that follow: 404 and 410 would
    // otherwise fall into 400 to 499 and read as not accepted.
    if (status == 200 || (status >= 203 && status <= 206))
        return HTTP_OK;
    switch (status)
    {
        case 201:
        case 301:
        case 302:
        case 307:
        case 308:
            return HTTP_E_REDIRECT;
        case 304:
            return HTTP_E_NOT_MODIFIED;
        case 305:
            return HTTP_E_USE_PROXY;
        case 401:
            return HTTP_E_AUTH_REQUIRED;
        case 403:
            return HTTP_E_FORBIDDEN;
        case 405:
            return HTTP_E_METHOD_NOT_ALLOWED;
        case 407:
            return HTTP_E_PROXY_AUTH_REQUIRED;
        case 502:
            return HTTP_E_BAD_GATEWAY;
        case 503:
            return HTTP_E_UNAVAILABLE;
        case 511:
            return HTTP_E_NETWORK_AUTH_REQUIRED;
        case 404:
        case 410:
        case 300:
        case 303:
        case 306:
            return HTTP_E_NOT_FOUND;
        default:
            break;
    }
    // Takes what the switch left over, such as 500 or 504, and negative numbers.
    if (status < 0 || status >= 500)
        return HTTP_E_SERVER_ERROR;
    if ((status >= 202 && status <= 299) || (status >= 400 && status <= 499))
        return HTTP_E_NOT_ACCEPTED;
    return HTTP_E_NOT_FOUND;  // 0 to 199 and the rest of 3xx
}

namespace
{
struct SStatusRange
{
    // Both ends belong to the range; a single status has first equal to last.
    int32_t first;
    int32_t last;
    int code;
};

// The download table, one range a line; statuses in none of them are
// server errors.
constexpr SStatusRange kDownloadStatuses[] = {
    {100, 199, HTTP_E_NOT_FOUND},
    {300, 300, HTTP_E_NOT_FOUND},
    {308, 399, HTTP_E_NOT_FOUND},
    {200, 200, HTTP_OK},
    {203, 206, HTTP_OK},
    {201, 201, HTTP_E_REDIRECT},
    {202, 202, HTTP_E_NOT_ACCEPTED},
    {207, 299, HTTP_E_NOT_ACCEPTED},
    {301, 302, HTTP_E_REDIRECT},
    {307, 307, HTTP_E_REDIRECT},
    {303, 303, HTTP_E_NOT_FOUND},
    {306, 306, HTTP_E_NOT_FOUND},
    {304, 304, HTTP_E_NOT_MODIFIED},
    {305, 305, HTTP_E_USE_PROXY},
    {400, 400, HTTP_E_NOT_ACCEPTED},
    {402, 402, HTTP_E_NOT_ACCEPTED},
    {406, 406, HTTP_E_NOT_ACCEPTED},
    {408, 499, HTTP_E_NOT_ACCEPTED},
    {401, 401, HTTP_E_AUTH_REQUIRED},
    {403, 403, HTTP_E_FORBIDDEN},
    {404, 404, HTTP_E_NOT_FOUND},
    {405, 405, HTTP_E_METHOD_NOT_ALLOWED},
    {407, 407, HTTP_E_PROXY_AUTH_REQUIRED},
    {502, 502, HTTP_E_BAD_GATEWAY},
    {503, 503, HTTP_E_UNAVAILABLE},
};

int DownloadStatusToResult(int32_t status)
{
    // The ranges do not overlap and cover 100 to 499 without a gap, so their order does not
    // matter. 410 falls into 408 to 499 and is not accepted; 511 is in no range and becomes a
    // server error.
    for (const SStatusRange& range : kDownloadStatuses)
        if (status >= range.first && status <= range.last)
            return range.code;
    return HTTP_E_SERVER_ERROR;
}
}  // namespace

int HttpStatusToResult(int32_t status, int32_t table)
{
    return table == HTTP_STATUS_TABLE_DOWNLOAD ? DownloadStatusToResult(status) : HttpStatusToResult(status);
}

void HttpFillResultInfo(_HTTP_RESULT_A* result, int code, const _HTTP_RESPONSE_A* response)
{
    // Either pointer may be null, so callers that want no result information can pass null.
    if (!result || !response)
        return;
    result->status = response->status;
    if (code == HTTP_E_UNAVAILABLE)
        result->retryAfter = response->retryAfter;
    // An empty tag or date does not erase what the result already holds.
    if (!response->entityTag.empty())
        result->entityTag = response->entityTag;
    if (!response->lastModified.empty())
        result->lastModified = response->lastModified;
}

// Returns at most one piece per call and remembers its place in the handle: bodyPosition counts
// bytes of the current chunk, or of the whole body without chunks, and bodySize is the current
// chunk's size or -1 when a size line is due. HTTP_OK means more may follow.
int HttpReadBody(_HTTP_HANDLE_A* handle, void* buffer, uint64_t size, uint64_t* count, bool wait)
{
    if (count)
        *count = 0;
    if (!handle || !handle->transport || !handle->response || !buffer || size == 0 || !count)
        return HTTP_E_INVALID_ARGUMENT;
    _HTTP_RESPONSE_A* response = handle->response;
    CTransportSSL* transport = handle->transport;
    const int32_t status = response->status;
    // These statuses have no body in HTTP, whatever their headers announce; waiting for one would
    // stall or take bytes of the next response.
    if ((status >= 100 && status <= 199) || status == 204 || status == 304)
        return HTTP_E_END_OF_BODY;
    // Chunks are tested first, so a Content-Length in the same head is ignored. Example: "5",
    // "hello", "0" and a blank line, read into a 3-byte buffer, can give "hel", then "lo"; the
    // next call reads the line ending after the chunk, the size 0 and the blank line, and reports
    // the end.
    if (response->transferCoding == 1)
    {
        for (;;)
        {
            if (handle->bodySize == -1)
            {
                const int code = HttpReadLine(transport, handle->partialLine, wait);
                if (code != HTTP_OK)
                    return code;
                std::string line;
                // The swap also empties partialLine, so the next line starts clean even when the
                // size turns out to be malformed.
                line.swap(handle->partialLine);
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                    line.pop_back();
                uint32_t value = 0;
                char* end = nullptr;
                if (PlatformStrToULong32(line.c_str(), &value, &end, 16) != 0)
                    return HTTP_E_MALFORMED;
                handle->bodyPosition = 0;
                handle->bodySize = value;
            }
            const uint64_t chunk = static_cast<uint64_t>(handle->bodySize);
            if (handle->bodyPosition < chunk)
            {
                const uint64_t rest = chunk - handle->bodyPosition;
                const int code = ReceiveSome(transport, buffer, rest < size ? rest : size, count, wait);
                // The transport ended inside a chunk, so the body is cut short and must not pass
                // for a complete one.
                if (code == HTTP_E_END_OF_BODY)
                    return HTTP_E_INCOMPLETE;
                if (code != HTTP_OK)
                    return code;
                handle->bodyPosition += *count;
                return HTTP_OK;
            }
            // Reached when the chunk's bytes are used up. After a chunk with data this line must
            // be blank; after the chunk of size 0 it is a trailer line or the blank line that ends
            // the body.
            const int code = HttpReadLine(transport, handle->partialLine, wait);
            if (code != HTTP_OK)
                return code;
            const bool empty = handle->partialLine == "\r\n";
            handle->partialLine.clear();
            if (empty)
            {
                // bodySize stays 0 here, so another call would read one more line from the
                // transport; HttpReadResponse prevents that by moving to the finished state.
                if (chunk == 0)
                    return HTTP_E_END_OF_BODY;
                handle->bodySize = -1;
                continue;
            }
            if (chunk != 0)
                return HTTP_E_MALFORMED;
            // A trailer line after the last chunk: skipped.
        }
    }
    const int64_t length = response->contentLength;
    uint64_t wanted = size;
    if (length != -1)
    {
        // A length of 0 ends here at once, without a receive that could block.
        if (handle->bodyPosition >= static_cast<uint64_t>(length))
            return HTTP_E_END_OF_BODY;
        // Never asks for more than the body still holds: with length 1000, position 900 and a
        // 512-byte buffer it asks for 100, so bytes of a following response stay in the transport.
        const uint64_t rest = static_cast<uint64_t>(length) - handle->bodyPosition;
        if (rest < wanted)
            wanted = rest;
    }
    const int code = ReceiveSome(transport, buffer, wanted, count, wait);
    // Without a length the connection's end is the normal end of the body; with one, bytes are
    // still owed and the body is incomplete.
    if (code == HTTP_E_END_OF_BODY)
        return length != -1 ? HTTP_E_INCOMPLETE : HTTP_E_END_OF_BODY;
    if (code != HTTP_OK)
        return code;
    handle->bodyPosition += *count;
    return HTTP_OK;
}

// Reads the rest of the connection's current response and drops it, so that the next head starts
// at the right byte. The local handle starts at position 0, so none of the body may have been read
// before. It only borrows the response and does not free it.
int HttpDrainBody(CTransportSSL* transport, _HTTP_RESPONSE_A* response)
{
    if (!response || !response->headComplete)
        return HTTP_OK;
    _HTTP_HANDLE_A handle;
    handle.transport = transport;
    handle.response = response;
    char piece[kDrainPiece];
    for (;;)
    {
        uint64_t count = 0;
        const int code = HttpReadBody(&handle, piece, sizeof(piece), &count, true);
        if (code == HTTP_E_END_OF_BODY)
            return HTTP_OK;
        if (code != HTTP_OK)
            return code;
    }
}

void HttpKeepOrClose(const _HTTP_RESPONSE_A* response, CTransportSSL* transport)
{
    if (!response || !transport)
        return;
    // Connections persist by default only from HTTP/1.1 on, so a 1.0 response closes the transport
    // even if it said Keep-Alive. A Close in either connection header closes it as well.
    if (response->major < 1 || (response->major == 1 && response->minor < 1) || response->connection == 1 ||
        response->proxyConnection == 1)
        transport->Close();
}

// The first call after the request reads the head and moves the state from body written to
// reading; later calls continue with the body. A status that does not map to HTTP_OK fails the
// handle without reading its body. Running out of data without waiting changes no state, so the
// call can be repeated.
int HttpReadResponse(_HTTP_HANDLE_A* handle, void* buffer, uint64_t size, uint64_t* count, bool wait,
                     _HTTP_RESULT_A* result)
{
    if (count)
        *count = 0;
    if (!handle)
        return HTTP_E_INVALID_ARGUMENT;
    // HttpReadBody insists on a counter, while callers of this method may pass null.
    uint64_t ignored = 0;
    uint64_t* counted = count ? count : &ignored;
    if (!handle->transport || !handle->transport->IsOpen() || !buffer || size == 0 ||
        (handle->state != HTTP_STATE_BODY_WRITTEN && handle->state != HTTP_STATE_READING))
    {
        handle->state = HTTP_STATE_FAILED;
        return HTTP_E_INVALID_ARGUMENT;
    }
    if (handle->state == HTTP_STATE_BODY_WRITTEN)
    {
        if (!handle->response)
        {
            handle->response = HttpNewResponse();
            if (!handle->response)
            {
                handle->state = HTTP_STATE_FAILED;
                return HTTP_E_OUT_OF_MEMORY;
            }
        }
        const int read = HttpReadHead(handle->transport, handle->response, wait, handle->partialLine);
        if (read == HTTP_E_NO_DATA_YET)
            return HTTP_E_NO_DATA_YET;
        if (read != HTTP_OK)
        {
            handle->state = HTTP_STATE_FAILED;
            return read;
        }
        const int code = HttpStatusToResult(handle->response->status, handle->statusTable);
        // Filled before the code is tested, so the caller also gets the status, retry time and
        // tags of a failed response.
        HttpFillResultInfo(result, code, handle->response);
        if (code != HTTP_OK)
        {
            handle->state = HTTP_STATE_FAILED;
            return code;
        }
        handle->state = HTTP_STATE_READING;
        // partialLine serves both the head and the chunk lines, so it must be empty before the
        // body starts; bodySize -1 makes the first chunked read fetch a size line.
        handle->partialLine.clear();
        handle->bodyPosition = 0;
        handle->bodySize = -1;
    }
    const int code = HttpReadBody(handle, buffer, size, counted, wait);
    if (code == HTTP_OK || code == HTTP_E_NO_DATA_YET)
        return code;
    if (code == HTTP_E_END_OF_BODY)
    {
        handle->state = HTTP_STATE_FINISHED;
        // Decided only once the body is finished, since closing earlier would lose the rest of it.
        HttpKeepOrClose(handle->response, handle->transport);
        return HTTP_E_END_OF_BODY;
    }
    handle->state = HTTP_STATE_FAILED;
    return code;
}

// Sends one piece, framed as the state says. The piece that completes the body also flushes the
// transport and sets the state HttpReadResponse requires. A failure puts the handle in the failed
// state, which refuses further writes.
int HttpWriteRequestBody(_HTTP_HANDLE_A* handle, const void* data, uint64_t length)
{
    if (!handle)
        return HTTP_E_INVALID_ARGUMENT;
    if ((handle->state != HTTP_STATE_WRITING_LENGTH && handle->state != HTTP_STATE_WRITING_CHUNKED) ||
        !handle->transport || !handle->transport->IsOpen())
    {
        handle->state = HTTP_STATE_FAILED;
        return HTTP_E_INVALID_ARGUMENT;
    }
    CTransportSSL* transport = handle->transport;
    auto failed = [handle](int64_t result)
    {
        handle->state = HTTP_STATE_FAILED;
        return result == -2 ? HTTP_E_CERTIFICATE_REJECTED : HTTP_E_SEND_FAILED;
    };
    bool finish = false;
    if (handle->state == HTTP_STATE_WRITING_CHUNKED)
    {
        if (!data || length == 0)
        {
            // The chunk of size 0 and the blank line end the body; null data has the same effect
            // as length 0.
            const int64_t written = transport->Write("0\r\n\r\n", 5);
            if (written < 0)
                return failed(written);
            finish = true;
        }
        else
        {
            char size[24];
            // The chunk size is hexadecimal: a piece of 26 bytes is sent as "1a", the data and a
            // line ending.
            const int n = snprintf(size, sizeof(size), "%llx\r\n", static_cast<unsigned long long>(length));
            int64_t written = transport->Write(size, static_cast<size_t>(n));
            if (written >= 0)
                written = transport->Write(data, static_cast<size_t>(length));
            if (written >= 0)
                written = transport->Write("\r\n", 2);
            if (written < 0)
                return failed(written);
        }
    }
    else
    {
        if (!handle->request || (!data && length != 0))
        {
            handle->state = HTTP_STATE_FAILED;
            return HTTP_E_INVALID_ARGUMENT;
        }
        const uint64_t announced = static_cast<uint64_t>(handle->request->contentLength);
        // Compares with what is left instead of adding, so a huge length cannot overflow the sum.
        // With 10 announced and 6 written, 4 more complete the body and 5 are refused before any
        // of them is sent.
        if (length > announced - handle->bodyWritten)
        {
            handle->state = HTTP_STATE_FAILED;
            return HTTP_E_BODY_TOO_LONG;
        }
        if (length)
        {
            const int64_t written = transport->Write(data, static_cast<size_t>(length));
            if (written < 0)
                return failed(written);
        }
        handle->bodyWritten += length;
        // With an announced length of 0, a write of length 0 finishes the body at once and still
        // flushes the head.
        finish = handle->bodyWritten >= announced;
    }
    if (!finish)
        return HTTP_OK;
    const int64_t flushed = transport->Flush();
    if (flushed < 0)
        return failed(flushed);
    handle->state = HTTP_STATE_BODY_WRITTEN;
    return HTTP_OK;
}
