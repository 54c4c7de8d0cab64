// libFuzzer target: the response parser (head, status, framing, chunked and
// length-delimited bodies) over a transport that replays the fuzzer's bytes,
// once waiting and once without waiting (every other receive finds nothing).
#include "infrastructure/net/HttpMessage.h"
#include "infrastructure/net/HttpResult.h"
#include "infrastructure/net/Transport.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace
{
class CReplayTransport : public CTransportSSL
{
public:
    // Borrows the input, which must outlive the transport. With stutter set, Receive alternates
    // between no data and a piece.
    CReplayTransport(const uint8_t* data, size_t size, bool stutter)
        : m_data(data), m_size(size), m_stutter(stutter)
    {
    }

    void Close() override { m_closed = true; }
    // Once closed it stays closed, so the parser cannot start the same input over by reconnecting.
    int Reconnect() override { return m_closed ? HTTP_E_CONNECT_FAILED : HTTP_OK; }
    int64_t Send(const void*, size_t length) override { return static_cast<int64_t>(length); }
    int ReceiveWait(void* buffer, size_t size, size_t* count) override { return Take(buffer, size, count); }
    int Receive(void* buffer, size_t size, size_t* count) override
    {
        *count = 0;
        // Calls 0, 2, 4 and so on find nothing, and the odd ones deliver. ReceiveWait bypasses
        // this, as a waiting read must not report that data is still to come.
        if (m_stutter && (m_calls++ & 1) == 0)
            return HTTP_E_NO_DATA_YET;
        return Take(buffer, size, count);
    }

private:
    int Take(void* buffer, size_t size, size_t* count)
    {
        *count = 0;
        if (m_closed)
            return HTTP_E_CONNECTION_BROKEN;
        // The end is reported once and closes the transport; reads after that get
        // HTTP_E_CONNECTION_BROKEN.
        if (m_at == m_size)
        {
            m_closed = true;
            return HTTP_E_END_OF_BODY;
        }
        // Odd piece sizes so that records cross every boundary.
        size_t piece = size < m_size - m_at ? size : m_size - m_at;
        // An input of 20 bytes arrives as 7, 7 and 6 when the buffer is large enough.
        if (piece > 7)
            piece = 7;
        memcpy(buffer, m_data + m_at, piece);
        m_at += piece;
        *count = piece;
        return HTTP_OK;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_stutter;
    bool m_closed = false;
    unsigned m_calls = 0;
};

void Parse(const uint8_t* data, size_t size, bool wait)
{
    CReplayTransport transport(data, size, !wait);
    _HTTP_RESPONSE_A response;
    std::string partial;
    // Every call consumes a byte or reports nothing yet; bounded either way.
    const size_t limit = 4 * size + 16;
    // Starts as "no data yet" so that the loop is entered. The variable partial lives outside it,
    // so an unfinished head can carry over to the next attempt.
    int code = HTTP_E_NO_DATA_YET;
    for (size_t i = 0; i < limit && code == HTTP_E_NO_DATA_YET; ++i)
        code = HttpReadHead(&transport, &response, wait, partial);
    if (code != HTTP_OK)
        return;
    HttpStatusToResult(response.status);
    _HTTP_RESULT_A result;
    HttpFillResultInfo(&result, HttpStatusToResult(response.status), &response);
    _HTTP_HANDLE_A handle;
    handle.transport = &transport;
    handle.response = &response;
    // Thirteen is no multiple of the seven-byte pieces, so reads and deliveries drift against each
    // other.
    char buffer[13];
    for (size_t i = 0; i < limit; ++i)
    {
        uint64_t count = 0;
        code = HttpReadBody(&handle, buffer, sizeof(buffer), &count, wait);
        if (code != HTTP_OK && code != HTTP_E_NO_DATA_YET)
            break;
        // A count beyond the buffer would mean an overrun; trapping makes the fuzzer report it as
        // a crash.
        if (count > sizeof(buffer))
            __builtin_trap();
    }
    // The handle merely borrowed these locals, so they are detached before it is destroyed.
    handle.transport = nullptr;
    handle.response = nullptr;
    HttpKeepOrClose(&response, &transport);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both modes see the same bytes, each with a new transport and response.
    Parse(data, size, true);
    Parse(data, size, false);
    return 0;
}
