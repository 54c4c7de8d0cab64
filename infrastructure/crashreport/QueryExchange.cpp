/*
 * Runs the two-step conversation with the crash service and reads its plain-text replies. An ask
 * query goes out first, and its reply decides whether to stop, fail or go on; going on means
 * storing the session number from that reply in the query and posting it again with the file. Both
 * steps share one reply buffer and one set of result variables, so each reply has to be judged
 * before the next send. Failures at any step leave as runtime errors.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "infrastructure/crashreport/MaskarelQuery.h"

namespace Products::Common::Brix::CrashReport
{

namespace
{

constexpr std::size_t kReplyBufferSize = 4096;
constexpr std::uint32_t kReplySendNow = 2;
constexpr std::uint32_t kReplyFileAccepted = 4;
constexpr std::uint32_t kReplyAlreadyHave = 5;
// The parser lets 6 through although it has no entry in the name table, so it is reported as
// "Unknown response code: 6".
constexpr std::uint32_t kLargestReply = 6;

// Indexed by reply code, so the order has to match the constants above: entry 2 is SENDNOW, entry
// 4 is FILEACCEPTED.
const char* const kResponseCodeNames[] = {"ERROR_FATAL", "ERROR_QUERY",  "SENDNOW",
                                          "SENDLATER",   "FILEACCEPTED", "ALREADYHAVE"};

// The unsigned number after the first `field` in the text, read as strtoul
// reads it with automatic base; false when the field or a number is missing
// or the number does not fit 32 bits.
bool ReadField(const char* text, const char* field, std::uint32_t& value)
{
    // Finds the first occurrence anywhere in the text, not just at a line start.
    const char* at = std::strstr(text, field);
    if (at == nullptr)
    {
        return false;
    }
    const char* start = at + std::strlen(field);
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear an older error, so it is reset
    // first.
    errno = 0;
    // Base 0 reads "10" as 10, "0x10" as 16 and "010" as 8. Text after the digits is ignored, so a
    // following line does no harm.
    const unsigned long long number = std::strtoull(start, &end, 0);
    if (end == start || errno == ERANGE || number > 0xFFFFFFFFull)
    {
        return false;
    }
    // strtoull takes a sign; an unsigned field does not.
    const char* digits = start;
    // Skips the same white space as strtoull, so the sign test sees the character where the number
    // begins.
    while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r'))
    {
        ++digits;
    }
    // Without this test "+2" and "-0" would pass the range check above.
    if (*digits == '-' || *digits == '+')
    {
        return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// A malformed number counts as a missing field: the output keeps its value and the reply remains
// valid.
void ReadOptional(const char* text, const char* field, std::uint32_t* output)
{
    std::uint32_t value = 0;
    if (output != nullptr && ReadField(text, field, value))
    {
        *output = value;
    }
}

}  // namespace

std::string ResponseCodeName(std::uint32_t code)
{
    if (code < std::size(kResponseCodeNames))
    {
        return kResponseCodeNames[code];
    }
    return "Unknown response code: " + std::to_string(code);
}

int ParseQueryReply(char* reply, std::size_t capacity, std::size_t received, std::uint32_t* replyCode,
                    std::uint32_t* exitCode, std::uint32_t* waitMinutes, std::uint32_t* sessionId)
{
    if (received == 0 || replyCode == nullptr || reply == nullptr || capacity == 0)
    {
        return UPLOAD_ERR_BAD_SERVER_REPLY;
    }
    // Terminates the text for strstr. With a capacity of 4096, 10 received bytes put the zero at
    // index 10, while 4096 put it at 4095 and give up the last byte.
    reply[received < capacity ? received : capacity - 1] = '\0';
    if (!ReadField(reply, "mks_reply=", *replyCode))
    {
        return UPLOAD_ERR_BAD_SERVER_REPLY;
    }
    // The rejected code has already been written to the caller's variable, so the return value has
    // to be checked first.
    if (*replyCode > kLargestReply)
    {
        return UPLOAD_ERR_BAD_SERVER_REPLY;
    }
    ReadOptional(reply, "mks_exitcode=", exitCode);
    ReadOptional(reply, "mks_sessionid=", sessionId);
    ReadOptional(reply, "mks_waitminutes=", waitMinutes);
    return UPLOAD_OK;
}

// Sends at most two queries and does not retry or wait; SENDLATER is an error here like any other
// refusal.
void RunQueryExchange(MaskarelQuery& query, const CrashUploadSettings& settings)
{
    auto reply = std::make_unique<char[]>(kReplyBufferSize);
    std::uint32_t replyCode = 0;
    std::uint32_t exitCode = 0;
    // Remains 0 when the ask reply names no session, and the full query then carries "0".
    std::uint32_t sessionId = 0;
    std::uint32_t waitMinutes = 0;
    // One query: its send and the parse of its reply, each failure thrown
    // with the step's text.
    const auto exchange = [&](bool ask, const char* sendFailure, const char* replyFailure)
    {
        std::size_t received = 0;
        int code = MaskarelQuery::Send(query, ask, reply.get(), kReplyBufferSize, &received, settings);
        if (code != UPLOAD_OK)
        {
            throw std::runtime_error(sendFailure + ReturnCodeName(code));
        }
        code = ParseQueryReply(reply.get(), kReplyBufferSize, received, &replyCode, &exitCode, &waitMinutes,
                               &sessionId);
        if (code != UPLOAD_OK)
        {
            throw std::runtime_error(replyFailure + ReturnCodeName(code));
        }
    };

    exchange(true, "MaskarelQuery: Failed to send maskarel ask query with error: ",
             "MaskarelQuery: Received invalid response (ASK query type) from server with error: ");
    // The service already has this dump, so the exchange succeeds without an upload.
    if (replyCode == kReplyAlreadyHave)
    {
        return;
    }
    if (replyCode != kReplySendNow)
    {
        throw std::runtime_error("MaskarelQuery: Received failure response code to ASK query with error: " +
                                 ResponseCodeName(replyCode));
    }
    // Has to sit between the two exchanges: the number comes from the ask reply and the full query
    // carries it back.
    query.SetSessionId(sessionId);

    exchange(false, "MaskarelQuery: Failed to send maskarel query with error: ",
             "MaskarelQuery: Received invalid response from server with error: ");
    // After the upload 4 alone counts as success; even ALREADYHAVE, which ended the ask step well,
    // throws here.
    if (replyCode != kReplyFileAccepted)
    {
        throw std::runtime_error("MaskarelQuery: Received failure response code to query with error: " +
                                 ResponseCodeName(replyCode));
    }
}

}  // namespace Products::Common::Brix::CrashReport
