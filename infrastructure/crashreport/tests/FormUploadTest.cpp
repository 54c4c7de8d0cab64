/*
 * Posts multipart forms to a local HTTPS test service and checks both the return code and what
 * arrived on the wire. A test fills FormPart records, whose slots carry addresses or numbers
 * depending on the part type, and the fixture hands them to PostMultipartForm with a shared reply
 * buffer and byte count. The service records each form, so the body, field order and scrambling
 * can be compared afterwards. Text and paths stay owned by the test and must outlive the call. The
 * last test needs no connection and covers the mapping of client codes to upload codes.
 */
#include "infrastructure/crashreport/FormUpload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "infrastructure/crashreport/testing/CrashReportStandIn.h"
#include "infrastructure/net/testing/TestServers.h"
#include "infrastructure/platform/Charset.h"

namespace
{

using namespace Products::Common::Brix::CrashReport;
using testing::HasSubstr;
using testing::StartsWith;

// Stores the address of value, not a copy, so the text must live until the post is done. A null
// name or value passes through unchanged, which the refusal test relies on.
FormPart Text(const char* name, const char* value, bool scramble = false)
{
    FormPart part;
    part.name = name;
    part.slotA = reinterpret_cast<std::uintptr_t>(value);
    part.scramble = scramble ? 1 : 0;
    return part;
}

class FormUploadTest : public testing::Test
{
protected:
    int Post(const char* path, FormPart* parts, int count, std::size_t capacity = sizeof(m_reply))
    {
        return PostMultipartForm("localhost", m_service.Port(), path, parts, count, m_reply, capacity,
                                 &m_received, nullptr, 0, nullptr, nullptr, true);
    }

    Brix::Testing::CrashReportStandIn m_service;
    char m_reply[256] = {};
    // Starts at a value no test expects, so a later zero proves that the call wrote it.
    std::size_t m_received = 99;
};

TEST_F(FormUploadTest, OneTextPartGivesTheExactForm)
{
    m_service.ScriptAsk({"mks_reply=4"});
    FormPart part = Text("a", "x");

    ASSERT_EQ(Post("/query/mksquery.php", &part, 1), 0);

    // Building the string from m_received checks the reported count together with the bytes.
    EXPECT_EQ(std::string(m_reply, m_received), "mks_reply=4");
    const auto forms = m_service.Forms();
    ASSERT_EQ(forms.size(), 1u);
    const auto& form = forms[0];
    EXPECT_THAT(form.head, StartsWith("POST /query/mksquery.php HTTP/1.1\r\n"));
    // The length counts the closing parts too: three delimiters of 2 + 39 characters make 123, the
    // rest of part "a" is 82, the rest of "mkc_valid" is 90, and the final "--" with its line end
    // is 4, giving 299.
    EXPECT_THAT(form.head, HasSubstr("Content-Length: 299\r\n"));
    const auto at = form.head.find("multipart/form-data; boundary=");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 30 characters long, so the boundary starts right behind it. Its 39
    // characters are 24 dashes, 8 fixed characters and 7 that vary from form to form.
    const std::string boundary = form.head.substr(at + 30, 39);
    EXPECT_THAT(boundary, testing::MatchesRegex("------------------------3kMBisMe[ 0-9a-f]{7}"));
    EXPECT_EQ(form.body,
              "--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Transfer-Encoding: "
                  "8bit\r\n\r\nx\r\n--" +
                  boundary +
                  "\r\nContent-Disposition: form-data; name=\"mkc_valid\"\r\nContent-Transfer-Encoding: "
                  "8bit\r\n\r\n1\r\n--" +
                  boundary + "--\r\n");
    // The length pass stored the value's length.
    EXPECT_EQ(part.slotB, 1u);
}

// Each part breaks one rule while the remaining arguments are good, so code 6 can only come from
// that rule. The later calls keep a good part and break one argument each: no parts, no path, and
// no reply buffer despite a capacity of 10.
TEST_F(FormUploadTest, InvalidArgumentsAndPartsAreRefusedBeforeConnecting)
{
    FormPart wrongType = Text("a", "x");
    wrongType.type = 4;
    FormPart shortRecord = Text("a", "x");
    shortRecord.recordSize = 63;
    FormPart noName = Text(nullptr, "x");
    FormPart noValue = Text("a", nullptr);
    // Has a field name but neither a path in slotA nor a sent file name in slotB.
    FormPart noFileName;
    noFileName.type = PART_FILE;
    noFileName.name = "file";
    for (FormPart* part : {&wrongType, &shortRecord, &noName, &noValue, &noFileName})
    {
        EXPECT_EQ(Post("/p", part, 1), 6);
    }
    FormPart good = Text("a", "x");
    EXPECT_EQ(Post("/p", &good, 0), 6);
    EXPECT_EQ(Post(nullptr, &good, 1), 6);
    EXPECT_EQ(PostMultipartForm("localhost", m_service.Port(), "/p", &good, 1, nullptr, 10, &m_received,
                                nullptr, 0, nullptr, nullptr, true),
              6);
    // The count began at 99, so a refused call still resets it.
    EXPECT_EQ(m_received, 0u);
    EXPECT_TRUE(m_service.Forms().empty());
}

// An unreadable file does not stop the form: it goes out complete with an empty field, and
// "mkc_valid" turns from "1" to "0" so the receiver can tell. The caller learns of it through code
// 8.
TEST_F(FormUploadTest, AMissingFileIsSentEmptyAndMarksTheFormInvalid)
{
    // File paths go into slotA as UTF-16, while the file name sent in the form is plain char text
    // in slotB.
    const std::u16string path = Utf8ToUtf16String("/nonexistent/brix-crash.gz");
    FormPart file;
    file.type = PART_FILE;
    file.name = "file";
    file.slotA = reinterpret_cast<std::uintptr_t>(path.c_str());
    file.slotB = reinterpret_cast<std::uintptr_t>("file");

    EXPECT_EQ(Post("/p", &file, 1), 8);

    // After a failed post nothing shows that the service has finished recording, so the test waits
    // for the form.
    const auto forms = m_service.WaitForForms(1);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].fields.at("file"), "");
    EXPECT_EQ(forms[0].fields.at("mkc_valid"), "0");
    EXPECT_THAT(forms[0].body,
                HasSubstr("name=\"file\"; filename=\"file\"\r\nContent-Type: application/octet-stream"));
}

TEST_F(FormUploadTest, FilesAreStreamedScrambledAndStoredOnesUnscrambled)
{
    // The process id keeps test runs at the same time out of each other's files.
    const auto directory =
        std::filesystem::temp_directory_path() / ("brix-upload-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    std::string content(40000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
    {
        // Since 7 is odd, i * 7 modulo 256 passes through all 256 byte values, zero included,
        // before it repeats.
        content[i] = static_cast<char>(i * 7);
    }
    std::ofstream(directory / "plain.bin", std::ios::binary) << content;
    const auto& key = DefaultCrashScrambleKey();
    std::string stored = content;
    for (auto& byte : stored)
    {
        // The upload must undo this in reverse order: subtract k2, then xor with k1. With k1 = 3
        // and k2 = 5, byte 0x10 is stored as 0x13 + 5 = 0x18, and 0x18 - 5 = 0x13 gives 0x10
        // again.
        byte = static_cast<char>((static_cast<unsigned char>(byte) ^ key.k1) + key.k2);
    }
    std::ofstream(directory / "stored.bin", std::ios::binary) << stored;
    const std::u16string plainPath = Utf8ToUtf16String((directory / "plain.bin").c_str());
    const std::u16string storedPath = Utf8ToUtf16String((directory / "stored.bin").c_str());

    FormPart parts[3];
    parts[0].type = PART_FILE;
    parts[0].name = "plain";
    parts[0].slotA = reinterpret_cast<std::uintptr_t>(plainPath.c_str());
    parts[0].slotB = reinterpret_cast<std::uintptr_t>("p");
    parts[1] = parts[0];
    parts[1].name = "scrambled";
    parts[1].scramble = 1;
    // A slice uses the slots differently from a whole file: offset, length, path, then sent file
    // name.
    parts[2].type = PART_SCRAMBLED_FILE_SLICE;
    parts[2].name = "slice";
    parts[2].slotA = 100;
    parts[2].slotB = 20000;
    parts[2].slotC = reinterpret_cast<std::uintptr_t>(storedPath.c_str());
    parts[2].slotD = reinterpret_cast<std::uintptr_t>("s");

    EXPECT_EQ(Post("/p", parts, 3), 0);

    const auto forms = m_service.Forms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].names, (std::vector<std::string>{"plain", "scrambled", "slice", "mkc_valid"}));
    EXPECT_EQ(forms[0].fields.at("plain"), content);
    std::string expected = content;
    // However the upload cuts the file into blocks, the result must equal one scrambling pass over
    // the whole content.
    ScrambleData(key, reinterpret_cast<unsigned char*>(expected.data()), expected.size(), 0);
    EXPECT_EQ(forms[0].fields.at("scrambled"), expected);
    EXPECT_EQ(forms[0].fields.at("slice"), content.substr(100, 20000));
    // As with text parts, the length is written back into the caller's record, here into slotC.
    EXPECT_EQ(parts[0].slotC, content.size());
    std::filesystem::remove_all(directory);
}

// A byte equal to its key byte would become zero under xor and end the text early, so it is left
// as it is. Position 3 sets up that case. Two table lengths of text make the key repeat, and
// unscrambling must still give back the input.
TEST_F(FormUploadTest, ScrambledTextNeverHoldsAZeroByte)
{
    const auto& key = DefaultCrashScrambleKey();
    std::string text(CrashScrambleKey::kTableSize * 2, 'a');
    text[3] = static_cast<char>(key.table[3]);
    std::string scrambled = text;
    ScrambleText(key, reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size(), 0);
    EXPECT_EQ(scrambled.find('\0'), std::string::npos);
    EXPECT_EQ(scrambled[3], text[3]);
    EXPECT_EQ(static_cast<unsigned char>(scrambled[0]), static_cast<unsigned char>('a' ^ key.table[0]));
    EXPECT_EQ(Brix::Testing::UnscrambleText(scrambled), text);
}

// The scheme is matched without regard to case, and only "/a/b" reaches the request line. With
// capacity 0 the call succeeds without storing a reply, so the test waits for the form instead of
// relying on the reply.
TEST_F(FormUploadTest, AFullUrlIsRequestedByItsPathAndAZeroCapacitySkipsTheReply)
{
    FormPart part = Text("a", "x");
    const std::string url = "HTTPS://localhost:" + std::to_string(m_service.Port()) + "/a/b";
    EXPECT_EQ(Post(url.c_str(), &part, 1, 0), 0);
    EXPECT_EQ(m_received, 0u);
    const auto forms = m_service.WaitForForms(1);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_THAT(forms[0].head, StartsWith("POST /a/b HTTP/1.1\r\n"));
}

TEST_F(FormUploadTest, AServerThatCannotBeVerifiedGetsNothing)
{
    // A certificate of an unknown CA, and one of the test CA for another name.
    for (const char* certificate : {"stranger", "wrong"})
    {
        SCOPED_TRACE(certificate);
        Brix::Testing::TestServer server(
            [](Brix::Testing::TestServer& self, Brix::Testing::ServerConnection& connection)
            { self.Record(connection.ReadRequest()); },
            Brix::Testing::MakeServerContext(certificate));
        // The text is sent unscrambled, so a leaked request would show it in readable form.
        FormPart part = Text("a", "secret");
        const int code = PostMultipartForm("localhost", server.Port(), "/p", &part, 1, m_reply,
                                           sizeof(m_reply), &m_received, nullptr, 0, nullptr, nullptr, true);
        EXPECT_NE(code, 0);
        // An empty list passes as well: the connection may end before any request is read.
        for (const auto& request : server.Requests())
        {
            EXPECT_THAT(request, testing::Not(HasSubstr("secret")));
        }
    }
}

// There is no fixed offset between the two ranges, so each pair is listed. Client success is
// 20020, not 0; a plain 0 falls to 11 like the codes without a mapping of their own. Names run up
// to 31, and numbers on either side of the range get a text with the number in it.
TEST(UploadReturnCodeTest, ClientCodesMapToUploadCodes)
{
    const std::pair<int, int> cases[] = {{20000, 1},  {20001, 2},  {20005, 6},  {20006, 9},  {20007, 10},
                                         {20008, 12}, {20019, 23}, {20020, 0},  {20021, 24}, {20028, 31},
                                         {20029, 11}, {20031, 11}, {19999, 11}, {0, 11}};
    for (const auto& [client, upload] : cases)
    {
        SCOPED_TRACE(client);
        EXPECT_EQ(MapHttpResult(client), upload);
    }
    EXPECT_EQ(ReturnCodeName(0), "OK");
    EXPECT_EQ(ReturnCodeName(8), "ERR_PROCESSING_FILE");
    EXPECT_EQ(ReturnCodeName(31), "ERR_RESPONSE_EMPTY");
    EXPECT_EQ(ReturnCodeName(32), "Unknown return code: 32");
    EXPECT_EQ(ReturnCodeName(-1), "Unknown return code: -1");
}

}  // namespace
