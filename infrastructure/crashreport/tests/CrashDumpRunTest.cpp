#include "infrastructure/crashreport/CrashDumpRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "infrastructure/crashreport/testing/CrashReportStandIn.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/testing/TestInstallConfiguration.h"

namespace
{

using namespace Products::Common::Brix::CrashReport;
using testing::HasSubstr;
using testing::ThrowsMessage;

// An install configuration whose temporary directory lies in the test's
// own folder, so the test sees every temporary file the sender leaves.
class CDumpInstallConfiguration : public Brix::Testing::CTestInstallConfiguration
{
public:
    // The root has to end with a slash, since the directory names are simply appended to it.
    explicit CDumpInstallConfiguration(const std::string& root)
        : CTestInstallConfiguration(root), m_temp(root + "tmp/")
    {
        // Both folders exist before any test starts, because tests write the record file straight
        // into the dump folder.
        std::filesystem::create_directories(m_temp);
        std::filesystem::create_directories(GetCrashDumpsDirectory());
    }
    std::string GetTempDirectory() const override { return m_temp; }

private:
    std::string m_temp;
};

std::string Utc(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts = {};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof(text), format, &parts);
    return text;
}

class CrashDumpRunTest : public testing::Test
{
protected:
    CrashDumpRunTest()
        : m_config(m_dir.Path().string() + "/"),
          m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)),
          m_logger("crashdumps", m_sink)
    {
        // Level, then message, without a time, so tests can compare whole lines such as "warning
        // Ignoring crash dump ...".
        m_sink->set_pattern("%l %v");
        m_transport.service = m_service.Service();
    }

    std::filesystem::path Dumps() const { return m_config.GetCrashDumpsDirectory(); }

    // A dump of `size` bytes starting "MDMP" (or `start`), written `age` ago.
    std::filesystem::path MakeDump(const std::string& name, std::size_t size = 64,
                                   std::chrono::seconds age = std::chrono::seconds(0),
                                   const std::string& start = "MDMP")
    {
        const auto path = Dumps() / name;
        // Lets a name carry a subfolder, as in "Local/old.dmp".
        std::filesystem::create_directories(path.parent_path());
        std::string content(size, 'd');
        // Overwrites in place and cuts the start to the size, so the file has exactly `size` bytes
        // even when that is under four.
        content.replace(0, std::min(start.size(), size), start.substr(0, size));
        // The temporary stream closes at the end of this statement. Closing it after the time is
        // set would flush the data and make the file look new.
        std::ofstream(path, std::ios::binary) << content;
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
        return path;
    }

    void Run() { SendPendingCrashDumps(m_config, m_transport, "", m_logger); }

    std::vector<std::string> Lines() const
    {
        auto lines = m_sink->last_formatted();
        for (auto& line : lines)
        {
            // Strips the line ending the formatter adds. For a line of nothing but line breaks the
            // search gives npos, and adding 1 wraps to 0, which empties it.
            line.erase(line.find_last_not_of("\r\n") + 1);
        }
        return lines;
    }
    std::vector<std::string> LinesWith(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const auto& line : Lines())
        {
            if (line.find(text) != std::string::npos)
            {
                found.push_back(line);
            }
        }
        return found;
    }

    // Reads the file anew at each call and throws when it is missing or malformed.
    nlohmann::json Record() const
    {
        std::ifstream file(Dumps() / "crashdumps.db");
        return nlohmann::json::parse(file);
    }

    // Counts uploads, not conversations: an accepted dump produces one ask form and one full form,
    // and only the latter counts.
    std::size_t FullQueries()
    {
        std::size_t count = 0;
        for (const auto& form : m_service.Forms())
        {
            count += form.IsAsk() ? 0 : 1;
        }
        return count;
    }

    Brix::Testing::CTempDirectory m_dir;
    CDumpInstallConfiguration m_config;
    Brix::Testing::CrashReportStandIn m_service;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
    spdlog::logger m_logger;
    CrashDumpTransportSettings m_transport;
};

// The ages put newer.dmp first, and both the log lines and the day's array are expected in that
// order. The text file shows that other extensions are neither sent nor deleted.
TEST_F(CrashDumpRunTest, SentDumpsAreRecordedPerUtcDayAndDeleted)
{
    MakeDump("older.dmp", 64, std::chrono::seconds(20));
    MakeDump("newer.dmp", 64, std::chrono::seconds(10));
    MakeDump("ignored.txt", 64);

    Run();

    EXPECT_EQ(FullQueries(), 2u);
    EXPECT_FALSE(std::filesystem::exists(Dumps() / "older.dmp"));
    EXPECT_FALSE(std::filesystem::exists(Dumps() / "newer.dmp"));
    EXPECT_TRUE(std::filesystem::exists(Dumps() / "ignored.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(m_config.GetTempDirectory()));
    const auto record = Record();
    const std::string today = Utc("%Y%m%d");
    ASSERT_TRUE(record.contains(today));
    ASSERT_EQ(record[today].size(), 2u);
    // Each entry is an object with a single member, the time as key and the file name as value, so
    // begin() reaches it without knowing the second of sending.
    EXPECT_EQ(record[today][0].begin().value(), "newer.dmp");
    EXPECT_EQ(record[today][1].begin().value(), "older.dmp");
    EXPECT_THAT(record[today][0].begin().key(), testing::MatchesRegex(today + "T[0-9]{6}"));
    // Compact JSON: the file is exactly the value without whitespace.
    std::ifstream file(Dumps() / "crashdumps.db");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text, record.dump());
    EXPECT_THAT(
        LinesWith("Sending crash dump "),
        testing::ElementsAre(HasSubstr("newer.dmp (dump size: 64)"), HasSubstr("older.dmp (dump size: 64)")));
    EXPECT_THAT(LinesWith("Successfully sent crash dump "), testing::SizeIs(2));
}

// Checks the attribute text as the service would see it, after undoing the scrambling of the form
// part.
TEST_F(CrashDumpRunTest, TheReportCarriesTheDumpsProperties)
{
    MakeDump("one.dmp");
    SendPendingCrashDumps(m_config, m_transport, "module 1.0", m_logger);
    const auto forms = m_service.Forms();
    // One dump gives two forms, the ask query at index 0 and the full query at index 1.
    ASSERT_EQ(forms.size(), 2u);
    const std::string attributes = Brix::Testing::UnscrambleText(forms[1].fields.at("attributes"));
    // Matching across the line break proves that the two attributes are neighbours; the second
    // value depends on the machine, so just its prefix is compared.
    EXPECT_THAT(attributes, HasSubstr("ATTR_000C4015=\"0x00000004\"\r\nATTR_000C4009=\"0x"));
    EXPECT_THAT(attributes, HasSubstr("ATTR_000C401A=\"0x00000409\"\r\nATTR_00088019=\"13.1.550.0\"\r\n"));
    EXPECT_THAT(attributes,
                HasSubstr("ATTR_00088034=\"brix\"\r\nATTR_00088045=\"Server\"\r\nATTR_00089001=\"one.dmp\""));
    EXPECT_THAT(attributes, HasSubstr("ATTR_00088031=\"module 1.0\"\r\nATTR_0008B03A=\"0x0000000000000"));
    // AddAttributes ends each attribute with one newline, so this counts 13 attributes.
    EXPECT_EQ(std::count(attributes.begin(), attributes.end(), '\n'), 13);
}

// The numbers: 12 dumps less 1 removed by the clean-up leaves 11; 7 sends are already recorded
// today, so 3 more reach the limit of 10 and the other 8 are skipped.
TEST_F(CrashDumpRunTest, TenDumpsADayAreSent)
{
    const std::string today = Utc("%Y%m%d");
    nlohmann::json record;
    // An entry of another day, which must neither count towards today's limit nor be lost when the
    // record is rewritten.
    record["20000101"] = nlohmann::json::array({{{"20000101T000000", "old.dmp"}}});
    for (int i = 0; i < 7; ++i)
    {
        record[today].push_back({{today + "T00000" + std::to_string(i), "earlier.dmp"}});
    }
    std::ofstream(Dumps() / "crashdumps.db") << record.dump();
    for (int i = 0; i < 12; ++i)
    {
        // A higher number means a younger file: dump0 is 100 seconds old and dump11 is 89.
        MakeDump("dump" + std::to_string(i) + ".dmp", 64, std::chrono::seconds(100 - i));
    }

    Run();

    EXPECT_EQ(FullQueries(), 3u);
    EXPECT_THAT(LinesWith("There were 7 crash dumps already sent today (" + today + ")"), testing::SizeIs(1));
    // The clean-up before the run removed the twelfth newest.
    EXPECT_THAT(LinesWith("Successfully removed old file "), testing::ElementsAre(HasSubstr("dump0.dmp")));
    EXPECT_THAT(LinesWith("Skiping crash dump "), testing::SizeIs(8));
    // Skipped dumps are expected to be deleted as well, not kept for the next day.
    EXPECT_EQ(ListCrashDumps(m_config, false).size(), 0u);
    const auto after = Record();
    EXPECT_EQ(after[today].size(), 10u);
    // New entries go behind the seven old ones, so index 7 is the first dump of this run, the
    // newest.
    EXPECT_EQ(after[today][7].begin().value(), "dump11.dmp");
    EXPECT_EQ(after["20000101"], record["20000101"]);
}

// Tests both size limits from each side: 32 and 10485760 bytes (10 * 1024 * 1024) are sent, 31 and
// 10485761 are not. The last dump has a valid size but the wrong first bytes.
TEST_F(CrashDumpRunTest, InvalidDumpsAreLoggedAndDeleted)
{
    MakeDump("tiny.dmp", 31);
    MakeDump("smallest.dmp", 32);
    MakeDump("largest.dmp", 10485760);
    MakeDump("huge.dmp", 10485761);
    MakeDump("text.dmp", 64, std::chrono::seconds(0), "TEXT");

    Run();

    EXPECT_EQ(FullQueries(), 2u);
    // These dumps are written one after another with no set age, so their order is not relied on.
    EXPECT_THAT(
        LinesWith("due to its invalid size."),
        testing::UnorderedElementsAre(
            "warning Ignoring crash dump " + (Dumps() / "tiny.dmp").string() + " due to its invalid size.",
            "warning Ignoring crash dump " + (Dumps() / "huge.dmp").string() + " due to its invalid size."));
    EXPECT_THAT(LinesWith("due to its invalid content."),
                testing::ElementsAre("warning Ignoring crash dump " + (Dumps() / "text.dmp").string() +
                                     " due to its invalid content."));
    // Sent and rejected dumps alike are gone, while the record below lists just the two that were
    // sent.
    EXPECT_TRUE(ListCrashDumps(m_config, false).empty());
    EXPECT_EQ(Record()[Utc("%Y%m%d")].size(), 2u);
}

// A refusal is expected to end as a warning in the log, not as an exception from the run, and to
// leave the dump for a later attempt.
TEST_F(CrashDumpRunTest, ARefusedDumpStaysAndTheRecordIsUnchanged)
{
    // Code 3 is valid in the ask reply but is not a request to send, so RunQueryExchange throws
    // with the name SENDLATER.
    m_service.ScriptAsk({"mks_reply=3"});
    const auto dump = MakeDump("refused.dmp");

    Run();

    EXPECT_TRUE(std::filesystem::exists(dump));
    // With nothing sent, the record file is not even created.
    EXPECT_FALSE(std::filesystem::exists(Dumps() / "crashdumps.db"));
    EXPECT_THAT(
        LinesWith("Failed to send crash dump "),
        testing::ElementsAre("warning Failed to send crash dump " + dump.string() +
                             " with error: MaskarelQuery: Received failure response code to ASK query "
                             "with error: SENDLATER"));
}

// The second run shows that the first neither repaired nor removed the broken record.
TEST_F(CrashDumpRunTest, AMalformedRecordEndsEveryRunBeforeSending)
{
    // The first object alone would be valid JSON; the text after it makes the parser fail.
    std::ofstream(Dumps() / "crashdumps.db") << "{} {}";
    const auto dump = MakeDump("kept.dmp");
    EXPECT_THROW(Run(), nlohmann::json::parse_error);
    EXPECT_THROW(Run(), nlohmann::json::parse_error);
    EXPECT_TRUE(std::filesystem::exists(dump));
    // Not even an ask query went out, so the record is read before any contact with the service.
    EXPECT_TRUE(m_service.Forms().empty());
}

TEST_F(CrashDumpRunTest, NoDumpsLeavesTheRecordUnread)
{
    // Reading this text would throw, so a quiet run proves that the record was not opened.
    std::ofstream(Dumps() / "crashdumps.db") << "not json";
    EXPECT_NO_THROW(Run());
    EXPECT_TRUE(Lines().empty());
}

// Tests the two limits in turn: first age alone, with two files of 31 and 29 days, then number
// alone, with twelve files that are all young enough.
TEST_F(CrashDumpRunTest, CleanUpKeepsTheElevenNewestYoungerThanThirtyDays)
{
    const auto day = std::chrono::seconds(24 * 3600);
    const auto old = MakeDump("Local/old.dmp", 64, 31 * day);
    const auto young = MakeDump("Local/young.dmp", 64, 29 * day);
    RemoveOldCrashDumps(m_config, m_logger);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(young));
    EXPECT_THAT(LinesWith("Successfully removed old file " + old.string()), testing::SizeIs(1));

    // Eleven dumps aged 10 to 20 seconds push the 29-day-old one into twelfth place.
    for (int i = 0; i < 11; ++i)
    {
        MakeDump("sub/dump" + std::to_string(i) + ".dmp", 64, std::chrono::seconds(10 + i));
    }
    RemoveOldCrashDumps(m_config, m_logger);
    // The twelfth newest (the 29-day-old one) goes however young it is.
    EXPECT_FALSE(std::filesystem::exists(young));
    // All survivors lie in "sub": the listing with true finds them there, the one with false finds
    // none.
    EXPECT_EQ(ListCrashDumps(m_config, true).size(), 11u);
    EXPECT_TRUE(ListCrashDumps(m_config, false).empty());
}

TEST_F(CrashDumpRunTest, AStopRequestUnwindsTheRun)
{
    const auto dump = MakeDump("waiting.dmp");
    std::stop_source stop;
    // Stopping before the call makes the outcome independent of timing.
    stop.request_stop();
    EXPECT_THROW(SendPendingCrashDumps(m_config, m_transport, "", m_logger, stop.get_token()),
                 CrashDumpRunStopped);
    // An interrupted run must not cost the dump, so it is still there for the next one.
    EXPECT_TRUE(std::filesystem::exists(dump));
}

TEST(CrashDumpSenderTest, ValuesOfTheReport)
{
    EXPECT_EQ(CCrashDumpSender::FormatHex32(1033), "0x00000409");
    // The parts are packed from the lowest byte up: major 4 is 0x04 and minor 19 is 0x13, giving
    // 0x1304. A third number goes into the next byte, so 6.8.12 gives 0x0C0806, while the 0 in
    // 5.15.0 adds nothing and the suffix is ignored.
    EXPECT_EQ(CCrashDumpSender::ParseKernelRelease("4.19"), 0x1304u);
    EXPECT_EQ(CCrashDumpSender::ParseKernelRelease("5.15.0-105-generic"), 0x0F05u);
    EXPECT_EQ(CCrashDumpSender::ParseKernelRelease("6.8.12"), 0x000C0806u);
    // A release without a minor number is an error, not a version with minor 0.
    EXPECT_THAT(
        [] { CCrashDumpSender::ParseKernelRelease("6"); },
        ThrowsMessage<std::runtime_error>("CCrashDumpSender: Failed to extract operating system version"));
    EXPECT_NE(CCrashDumpSender::GetKernelVersionNumber(), 0u);
}

// Calls the sender directly, without the run's own size check, so that compression has to refuse
// the file, which is one byte over 10 MiB.
TEST_F(CrashDumpRunTest, ADumpTooBigToCompressLeavesNoTemporaryFile)
{
    const auto dump = MakeDump("big.dmp", 10485761);
    CCrashDumpSender sender(m_config, m_transport, "");
    EXPECT_THAT([&] { sender.SendCrashDump(dump.string()); },
                ThrowsMessage<std::runtime_error>("CrashDumpSender: File is too big to be compressed"));
    EXPECT_TRUE(std::filesystem::is_empty(m_config.GetTempDirectory()));
    // For a missing file the reader is expected to return a header with a zero signature rather
    // than null or an exception.
    const auto header = CCrashDumpSender::ReadMinidumpHeader((Dumps() / "missing.dmp").string());
    EXPECT_EQ(header->Signature, 0u);
}

}  // namespace
