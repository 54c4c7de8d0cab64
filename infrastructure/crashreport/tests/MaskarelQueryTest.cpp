/*
 * Checks how a crash query is built, sent and answered. MaskarelQuery::Build turns a dump file and
 * its details into an ordered list of form parts, and RunQueryExchange posts them in up to two
 * steps: first a query without the file, then, if the reply asks for it, the full query with the
 * file and the session id from that reply. The fixtures share one temporary dump file, and the
 * exchange tests add a local service whose replies must be scripted before the exchange starts.
 * Reply parsing and gzip output are tested on plain buffers.
 */
#include "infrastructure/crashreport/MaskarelQuery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "infrastructure/crashreport/testing/CrashReportStandIn.h"

namespace
{

using namespace Products::Common::Brix::CrashReport;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Keeps the order of the parts, since that is the order the tests compare.
std::vector<std::string> Names(const MaskarelQuery& query)
{
    std::vector<std::string> names;
    for (const auto& part : query.Parts())
    {
        names.emplace_back(part.name);
    }
    return names;
}

// Reads slotA as zero-terminated char text, so it fits text parts only; the file part keeps its
// path there. An unknown name makes FindPart throw.
std::string Value(MaskarelQuery& query, const char* name)
{
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(query.FindPart(name).slotA));
}

class MaskarelQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_file = std::filesystem::temp_directory_path() / ("brix-query-" + std::to_string(getpid()) + ".gz");
        std::ofstream(m_file, std::ios::binary) << "compressed dump";
    }
    // Removing a file that is already gone is no error, which the missing-file test depends on.
    void TearDown() override { std::filesystem::remove(m_file); }

    std::filesystem::path m_file;
};

TEST_F(MaskarelQueryTest, BuildAddsTheFourteenPartsInOrder)
{
    MaskarelQuery query;
    const std::time_t now = std::time(nullptr);
    // The explicit length of 2 keeps the leading zero byte, which would otherwise end the literal
    // at once. With 18 more bytes the digest has the 20 bytes of a SHA-1.
    const std::string digest = std::string("\x00\xAB", 2) + std::string(18, '\x01');
    MaskarelQuery::Build(query, now - 90, {{26, "v\"q"}, {0x100000000ull, "w"}}, m_file.string(), digest);

    EXPECT_EQ(Names(query), (std::vector<std::string>{
                                "mkc_pversion", "mkc_sversion", "mkc_gmdatetime", "mkc_datetime", "datatype",
                                "key", "priority", "hitcount", "firsthitdate", "lasthitdate",
                                "firsthitdatedelta", "attributes", "sessionid", "file"}));
    EXPECT_EQ(Value(query, "mkc_pversion"), "6");
    EXPECT_EQ(Value(query, "mkc_sversion"), "64");
    // Each digest byte becomes two upper-case hex digits, so the leading zero byte shows as "00".
    EXPECT_EQ(Value(query, "key"), "SHA1:00AB010101010101010101010101010101010101");
    // Compared with the query's own creation time, because Build may run a second after now was
    // taken and the difference would then be 91.
    EXPECT_EQ(Value(query, "firsthitdatedelta"), std::to_string(query.CreationTime() - (now - 90)));
    // Eight hex digits are a minimum width: 26 becomes 0000001A, while 0x100000000 keeps its nine.
    // Quotes inside a value are not escaped, and each line ends with CR LF.
    EXPECT_EQ(Value(query, "attributes"), "ATTR_0000001A=\"v\"q\"\r\nATTR_100000000=\"w\"\r\n");
    EXPECT_EQ(Value(query, "sessionid"), "0");
    EXPECT_THAT(Value(query, "mkc_gmdatetime"),
                testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}"));
    const auto& file = query.Parts().back();
    EXPECT_EQ(file.type, PART_FILE);
    EXPECT_EQ(file.scramble, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(file.slotB)), "file");
    // The four leading "mkc_" parts travel in the clear; the file part does not.
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(query.Parts()[i].scramble, 0) << i;
    }
}

TEST_F(MaskarelQueryTest, KeyComesFromTheFileWithoutADigestAndSessionIdsReplaceTheValue)
{
    MaskarelQuery query;
    // A first hit five seconds ahead gives a negative delta, which is kept rather than cut to
    // zero. The empty digest makes Build hash the file itself.
    MaskarelQuery::Build(query, std::time(nullptr) + 5, {}, m_file.string(), "");
    // SHA-1 of "compressed dump".
    const std::string digest = ComputeFileHashSHA1(m_file.string());
    ASSERT_EQ(digest.size(), 20u);
    // Two hex digits and the terminating zero.
    char hex[3];
    std::string expected = "SHA1:";
    for (unsigned char byte : digest)
    {
        std::snprintf(hex, sizeof(hex), "%02X", byte);
        expected += hex;
    }
    EXPECT_EQ(Value(query, "key"), expected);
    EXPECT_EQ(Value(query, "attributes"), "");
    EXPECT_THAT(Value(query, "firsthitdatedelta"), testing::StartsWith("-"));
    // The largest id must print as unsigned. Reading it through the part also shows that slotA
    // follows the new text.
    query.SetSessionId(UINT32_MAX);
    EXPECT_EQ(Value(query, "sessionid"), "4294967295");
    // "session" is only the beginning of "sessionid", so names must match in full.
    EXPECT_THAT([&] { query.FindPart("session"); },
                ThrowsMessage<std::runtime_error>("MaskarelQuery: Multi-part 'session' was not found"));
    EXPECT_THAT([] { ComputeFileHashSHA1("/nonexistent/brix"); },
                ThrowsMessage<std::runtime_error>("ComputeFileHashSHA1: Failed to open file"));
}

TEST(QueryReplyTest, RepliesAreParsedAsTheServiceWritesThem)
{
    // Each row gives the text, the return code, and the two numbers expected afterwards. The
    // session starts at 123, so that value means it was left alone. Number prefixes count: "0x5"
    // is 5 and "010" is octal 8. Reply 6 is accepted, 7 is stored but still returns 10, and a
    // number too large for 32 bits leaves 0.
    const struct
    {
        std::string text;
        int result;
        std::uint32_t reply;
        std::uint32_t session;
    } cases[] = {
        {"mks_reply=2\nmks_sessionid=77", 0, 2, 77},
        {"x mks_reply= 0x5 mks_sessionid=010", 0, 5, 8},
        {"mks_reply=4", 0, 4, 123},
        {"mks_reply=6", 0, 6, 123},
        {"mks_reply=7", 10, 7, 123},
        {"mks_reply=", 10, 0, 123},
        {"mks_reply=99999999999", 10, 0, 123},
        {"reply=2", 10, 0, 123},
        {"", 10, 0, 123},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        char buffer[64] = {};
        std::memcpy(buffer, c.text.data(), c.text.size());
        std::uint32_t reply = 0;
        std::uint32_t session = 123;
        EXPECT_EQ(ParseQueryReply(buffer, sizeof(buffer), c.text.size(), &reply, nullptr, nullptr, &session),
                  c.result);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(session, c.session);
    }
    // The text has 11 characters, so the array holds 12 with its terminator. Capacity 11 costs the
    // digit and leaves "mks_reply=", which fails like the same row in the table.
    char full[] = "mks_reply=3";
    std::uint32_t reply = 0;
    // A count at the capacity cuts the text one byte short.
    EXPECT_EQ(ParseQueryReply(full, 11, 11, &reply, nullptr, nullptr, nullptr), 10);
    // The reply output is required, even for a good text; the outputs behind it may be null.
    EXPECT_EQ(ParseQueryReply(full, sizeof(full), 11, nullptr, nullptr, nullptr, nullptr), 10);
    EXPECT_EQ(ResponseCodeName(3), "SENDLATER");
    EXPECT_EQ(ResponseCodeName(6), "Unknown response code: 6");
}

class QueryExchangeTest : public MaskarelQueryTest
{
protected:
    // Runs the whole exchange before it returns, and lets a failure escape as an exception. The
    // ready-made digest spares hashing the file.
    void Exchange()
    {
        MaskarelQuery::Build(m_query, 0, {{1, "a"}}, m_file.string(), std::string(20, '\x02'));
        CrashUploadSettings settings;
        settings.service = m_service.Service();
        RunQueryExchange(m_query, settings);
    }

    Brix::Testing::CrashReportStandIn m_service;
    MaskarelQuery m_query;
};

TEST_F(QueryExchangeTest, SendNowIsFollowedByTheFullQueryWithTheSessionId)
{
    m_service.ScriptAsk({"mks_reply=2\r\nmks_sessionid=77\r\n"});
    m_service.ScriptFull({"mks_reply=4"});
    Exchange();
    const auto forms = m_service.Forms();
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_TRUE(forms[0].IsAsk());
    // Of the 14 built parts the first query leaves out the file and gains "mkc_valid", so it has
    // 14 names again; the full query has 15.
    EXPECT_EQ(forms[0].names.size(), 14u);
    EXPECT_EQ(forms[0].names.back(), "mkc_valid");
    EXPECT_EQ(Brix::Testing::UnscrambleText(forms[0].fields.at("sessionid")), "0");
    EXPECT_EQ(forms[1].names.size(), 15u);
    // The first query carried "0"; the id from the reply is put in between the two posts.
    EXPECT_EQ(Brix::Testing::UnscrambleText(forms[1].fields.at("sessionid")), "77");
    EXPECT_EQ(Brix::Testing::UnscrambleText(forms[1].fields.at("datatype")), "9");
    EXPECT_EQ(forms[1].fields.at("mkc_valid"), "1");
    std::string expected = "compressed dump";
    ScrambleData(DefaultCrashScrambleKey(), reinterpret_cast<unsigned char*>(expected.data()),
                 expected.size(), 0);
    EXPECT_EQ(forms[1].fields.at("file"), expected);
}

// The number of forms tells whether the full query was sent. Reply 5 ends the first step quietly
// but is an error after the full query, so the same code means different things in each step. An
// empty error text marks the row that must not throw.
TEST_F(QueryExchangeTest, RepliesOtherThanSendNowEndTheExchange)
{
    const struct
    {
        std::string ask;
        std::string full;
        std::string error;
        std::size_t forms;
    } cases[] = {
        {"mks_reply=5", "", "", 1},
        {"mks_reply=3", "",
         "MaskarelQuery: Received failure response code to ASK query with error: SENDLATER", 1},
        {"mks_reply=0", "",
         "MaskarelQuery: Received failure response code to ASK query with error: ERROR_FATAL", 1},
        {"nothing", "",
         "MaskarelQuery: Received invalid response (ASK query type) from server with error: "
         "ERR_BAD_SERVER_REPLY",
         1},
        {"mks_reply=2", "mks_reply=5",
         "MaskarelQuery: Received failure response code to query with error: ALREADYHAVE", 2},
        {"mks_reply=2", "mks_reply=9",
         "MaskarelQuery: Received invalid response from server with error: ERR_BAD_SERVER_REPLY", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ask + " / " + c.full);
        // A new service for each row hides the fixture's one, so the count of forms starts at
        // zero.
        Brix::Testing::CrashReportStandIn service;
        service.ScriptAsk({c.ask});
        service.ScriptFull({c.full});
        MaskarelQuery query;
        MaskarelQuery::Build(query, 0, {}, m_file.string(), std::string(20, '\x02'));
        CrashUploadSettings settings;
        settings.service = service.Service();
        if (c.error.empty())
        {
            EXPECT_NO_THROW(RunQueryExchange(query, settings));
        }
        else
        {
            EXPECT_THAT([&] { RunQueryExchange(query, settings); },
                        ThrowsMessage<std::runtime_error>(c.error));
        }
        EXPECT_EQ(service.Forms().size(), c.forms);
    }
}

// The file disappears after Build, and the first query does not carry it, so only the full query
// can fail. The error text is the name of upload code 8.
TEST_F(QueryExchangeTest, AMissingFileFailsTheFullQuery)
{
    MaskarelQuery::Build(m_query, 0, {}, m_file.string(), std::string(20, '\x02'));
    std::filesystem::remove(m_file);
    CrashUploadSettings settings;
    settings.service = m_service.Service();
    EXPECT_THAT([&] { RunQueryExchange(m_query, settings); },
                ThrowsMessage<std::runtime_error>(
                    "MaskarelQuery: Failed to send maskarel query with error: ERR_PROCESSING_FILE"));
}

TEST(GzipBufferTest, WritesOneGzipMember)
{
    unsigned char output[64];
    // Holds the capacity going in and the written length coming out.
    std::size_t size = sizeof(output);
    ASSERT_EQ(GzipBuffer(output, &size, reinterpret_cast<const unsigned char*>("abc"), 3), 0);
    // A gzip member has a 10-byte header and an 8-byte trailer around its data.
    ASSERT_GE(size, 18u);
    const unsigned char header[] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(output, header, sizeof(header)), 0);
    const unsigned char trailer[] = {0xC2, 0x41, 0x24, 0x35, 0x03, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(output + size - 8, trailer, sizeof(trailer)), 0);

    // zlib reads it back as gzip.
    z_stream stream = {};
    // Adding 16 makes zlib accept the gzip wrapper only and check its checksum and length, so
    // reaching the stream end confirms the trailer too.
    ASSERT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
    unsigned char plain[16] = {};
    stream.next_in = output;
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = plain;
    stream.avail_out = sizeof(plain);
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), stream.total_out), "abc");
    inflateEnd(&stream);

    // The call before replaced the capacity with a length, so it is set again.
    size = sizeof(output);
    EXPECT_EQ(GzipBuffer(output, &size, nullptr, 0), 0);
    // Empty input still needs a 2-byte empty deflate block: 10 + 2 + 8 = 20.
    EXPECT_EQ(size, 20u);
    // Below 20 bytes the call gives up at once with -4. At exactly 20 it starts, but 2 bytes
    // cannot hold the compressed alphabet, so zlib's own error comes back.
    size = 19;
    EXPECT_EQ(GzipBuffer(output, &size, reinterpret_cast<const unsigned char*>("abc"), 3), -4);
    size = 20;
    EXPECT_EQ(
        GzipBuffer(output, &size, reinterpret_cast<const unsigned char*>("abcdefghijklmnopqrstuvwxyz"), 26),
        Z_BUF_ERROR);
}

}  // namespace
