// The logs ETL mapper on an installed test MariaDB: source and identifier
// lookups, and batches of received logs through ProcessETLData with their
// outcomes, change sequence numbers, duplicates, disabled types and key
// frames.
#include "database/etl/LogsETLMapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/plugins/ETLPlugin.h"
#include "database/etl/testing/LogValues.h"
#include "database/etl/testing/TestTranslator.h"
#include "database/etl/utils/DisabledLogsFilter.h"
#include "database/interfaces/UuidToIdMapper.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/odbc/ModuleFeatureToggling.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::Database::CSerializedRow;
using Brix::Common::Database::ETLProcessOptions;
using Brix::Common::Database::ProcessedLogSource;
using Brix::Common::Database::SerializedRowsByLogType;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryText;
using testing::ElementsAre;
using testing::HasSubstr;

// Two of these numbers also appear as literals below: "129" in QUOR_LOG_BLACKLIST and ":220:1" in
// the key frame test. A change here must be made there too.
constexpr std::int32_t kThreat = 93;
constexpr std::int32_t kThreatsMute = 129;
constexpr std::int32_t kCloningTickets = 220;
constexpr const char* kSourceA = "10000000-0000-0000-0000-00000000000a";
constexpr const char* kSourceB = "10000000-0000-0000-0000-00000000000b";
// MakeMapper passes this as the server's uuid. The identity test deletes it by a literal without
// hyphens, which has to stay the same value.
constexpr const char* kServer = "20000000-0000-0000-0000-000000000001";

// Each log type has its own symbol for the source uuid, so it is taken from the type's descriptor.
// Row writes through it, and the unreadable row cases use it to take the uuid away again.
std::int32_t SourceSymbol(std::int32_t logType)
{
    return Brix::Common::Logs::GetLogTypeRegistry().GetLogDescriptor(logType)->GetSourceUuidSymbol(logType);
}

// A received log of the log type with the test values of `number`, from the
// source, as the data miner hands it over.
CSerializedRow Row(std::int32_t logType, int number, std::int64_t sequenceNumber, const std::string& source,
                   std::int64_t keyFrame = -1)
{
    CSerializedRow row;
    row.data = Brix::Testing::Values(logType, number);
    // Set after the generated values, so the source is the one the test names.
    row.data->SetUuid(SourceSymbol(logType), source);
    // A sequence number of -1 marks a log that carries none. The key frame is -1 too unless a test
    // passes one.
    row.metadata = std::make_shared<Brix::Common::Logs::CMetadata>(logType, sequenceNumber, keyFrame);
    return row;
}

// One installed database for the suite; every test starts from empty log
// tables, an empty counter and a new mapper.
class LogsETLMapperTest : public testing::Test
{
protected:
    // Installing the schema is done once for all tests, which is why SetUp has to clear the tables
    // itself. The connection made here serves the installation alone and is closed before the
    // first test.
    static void SetUpTestSuite()
    {
        s_database = new Brix::Testing::CPooledScratchDatabase("brixlogsetl");
        otl_connect connection;
        connection.rlogon(s_database->Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
    }
    static void TearDownTestSuite()
    {
        delete s_database;
        s_database = nullptr;
    }

    void SetUp() override
    {
        // Only the tables that several tests fill are listed. The static object ids stay, so a
        // source may keep its id from one test to the next, and tests look ids up instead of
        // assuming numbers.
        for (const char* table : {"tblf_threatsmute_event", "tblf_threat_event", "fact_fe_threat_event",
                                  "tblf_computercloningtickets_status", "tblf_appliedpoliciescount_status",
                                  "tbl_log_kf_per_source"})
            Execute(std::string("DELETE FROM ") + table);
        // Without the counter's row numbering starts again at 1, which the expected change
        // sequence numbers depend on.
        Execute("DELETE FROM tbl_key_value_pairs WHERE pair_key = '_log_seq_CSN'");
        Execute("DROP TRIGGER IF EXISTS test_failing_insert");
        unsetenv("QUOR_LOG_BLACKLIST");
        // Counts the waits between transaction attempts in place of waiting, so the deadlock test
        // can check how many there were. The callback holds this fixture's address, so TearDown
        // has to take it out.
        SetTransactionRetryWait([this] { ++waits; });
        // The mapper keeps state between batches, such as the server's identity, so sharing one
        // would let a test see the effects of an earlier one.
        mapper = MakeMapper();
    }
    void TearDown() override
    {
        // The installed callback captures this fixture and would refer to a destroyed object once
        // the test ends.
        SetTransactionRetryWait(nullptr);
        unsetenv("QUOR_LOG_BLACKLIST");
        Execute("DROP TRIGGER IF EXISTS test_failing_insert");
    }

    static std::shared_ptr<CLogsETLMapper> MakeMapper()
    {
        return std::make_shared<CLogsETLMapper>(0, s_database->Pool(),
                                                std::make_shared<CModuleFeatureToggling>(), kServer, nullptr);
    }
    static void Execute(const std::string& sql) { ExecuteOn(s_database->Cs(), sql); }
    static std::string Query(const std::string& sql) { return QueryText(s_database->Cs(), sql); }
    // The stored value is the next free number: after rows 1 to 3 it reads "4". An empty text
    // means that no counter row exists, so no batch has kept a number since SetUp.
    static std::string Counter()
    {
        return Query(
            "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = '_log_seq_CSN'");
    }
    // The uuid column is binary, so the hyphens are removed to leave 32 hexadecimal digits, which
    // UNHEX turns into 16 bytes.
    static std::string SourceId(const std::string& uuid)
    {
        std::string hex;
        for (const char c : uuid)
            if (c != '-')
                hex += c;
        return Query("SELECT CAST(object_id AS CHAR) FROM tbl_static_object_ids WHERE object_uuid = UNHEX('" +
                     hex + "')");
    }
    // The failure of every insert into the table, as SQLSTATE and error number.
    static void FailInserts(const std::string& table, const std::string& state, int number)
    {
        // The trigger has a fixed name, so one table at a time can fail, and SetUp and TearDown
        // can drop it without knowing the table. The error number decides how the mapper reacts:
        // 1644 is a plain failure, 1213 a deadlock.
        Execute("CREATE TRIGGER test_failing_insert BEFORE INSERT ON " + table +
                " FOR EACH ROW SIGNAL SQLSTATE '" + state + "' SET MYSQL_ERRNO = " + std::to_string(number));
    }

    // The batch is changed in place: rows can leave it or move, and their outcomes are written
    // into them. The returned list holds the sources and log types that were processed.
    std::vector<ProcessedLogSource> Process(SerializedRowsByLogType& batch, ETLProcessOptions options = {})
    {
        return mapper->ProcessETLData(batch, translator, options);
    }

    static Brix::Testing::CPooledScratchDatabase* s_database;
    std::shared_ptr<Brix::Common::Kernel::ITranslator> translator =
        std::make_shared<Brix::Testing::CTestTranslator>();
    std::shared_ptr<CLogsETLMapper> mapper;
    int waits = 0;
};

Brix::Testing::CPooledScratchDatabase* LogsETLMapperTest::s_database = nullptr;

// One source sends 5 twice, then 7, then a log without a sequence number, so a single batch covers
// a repeat, a rise and a missing number. Tests build a new one for each call because processing
// alters it.
SerializedRowsByLogType MuteBatch()
{
    SerializedRowsByLogType batch;
    batch[kThreatsMute] = {Row(kThreatsMute, 1, 5, kSourceA), Row(kThreatsMute, 2, 5, kSourceA),
                           Row(kThreatsMute, 3, 7, kSourceA), Row(kThreatsMute, 4, -1, kSourceA)};
    return batch;
}

// One entry per row in batch order, so the text also shows which rows left and how the rest were
// sorted. "5:s-f:FilteredOut;" reads as sequence number 5, succeeded, not a duplicate, filtered
// out, then the message.
std::string Outcomes(const std::vector<CSerializedRow>& rows)
{
    std::string text;
    for (const auto& row : rows)
        text += std::to_string(row.metadata->GetSequenceNo()) + ":" + (row.result.succeeded ? "s" : "-") +
                (row.result.duplicate ? "d" : "-") + (row.result.filteredOut ? "f" : "-") + ":" +
                row.result.message + ";";
    return text;
}

TEST_F(LogsETLMapperTest, UuidSymbolsAndTheirLookups)
{
    EXPECT_EQ(mapper->GetMapperType(), 313);

    // The threat log's user is looked up as a static object; the mute log
    // has no uuid symbol.
    const auto& symbols = mapper->GetUuidSymbols();
    // ASSERT rather than EXPECT, because the lines below index into this entry.
    ASSERT_EQ(symbols.count(kThreat), 1u);
    ASSERT_EQ(symbols.at(kThreat).size(), 1u);
    EXPECT_EQ(symbols.at(kThreat)[0].columnName, "UserId_id");
    EXPECT_EQ(symbols.at(kThreat)[0].resolver, mapper->GetStaticObjectIdResolver());
    EXPECT_EQ(symbols.count(kThreatsMute), 0u);
    // Strictly ascending symbol ids also rule out a symbol listed twice for one log type.
    for (const auto& [logType, entries] : symbols)
        for (std::size_t i = 1; i < entries.size(); ++i)
            EXPECT_LT(entries[i - 1].symbolId, entries[i].symbolId) << logType;

    EXPECT_TRUE(mapper->LookupSymbolIds(Row(kThreatsMute, 1, 1, kSourceA)).empty());

    auto withUser = Row(kThreat, 1, 1, kSourceA);
    const auto userSymbol = symbols.at(kThreat)[0].symbolId;
    // The user gets a different uuid from the row's source, so a lookup that returned the source's
    // id would be noticed.
    withUser.data->SetUuid(userSymbol, kSourceB);
    const auto found = mapper->LookupSymbolIds(withUser);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found.at("UserId_id").has_value());
    EXPECT_EQ(std::to_string(*found.at("UserId_id")), SourceId(kSourceB));

    auto withoutUser = Row(kThreat, 2, 1, kSourceA);
    withoutUser.data->RemoveSymbol(userSymbol);
    const auto missing = mapper->LookupSymbolIds(withoutUser);
    // A uuid symbol missing from the row still yields an entry for its column, but without a
    // value. A log type that has no uuid symbols yields an empty map instead.
    ASSERT_EQ(missing.count("UserId_id"), 1u);
    EXPECT_FALSE(missing.at("UserId_id").has_value());
}

TEST_F(LogsETLMapperTest, SourceIdsComeFromTheSourceUuids)
{
    // The third row repeats the first one's source, to show that equal uuids in one call get equal
    // ids.
    std::vector<CSerializedRow> rows = {Row(kThreatsMute, 1, 1, kSourceA), Row(kThreatsMute, 2, 2, kSourceB),
                                        Row(kThreatsMute, 3, 3, kSourceA)};
    mapper->ResolveSourceIds(rows);
    EXPECT_EQ(std::to_string(rows[0].sourceId), SourceId(kSourceA));
    EXPECT_EQ(std::to_string(rows[1].sourceId), SourceId(kSourceB));
    EXPECT_EQ(rows[2].sourceId, rows[0].sourceId);
    EXPECT_NE(rows[0].sourceId, rows[1].sourceId);
}

TEST_F(LogsETLMapperTest, DuplicatesAreDroppedAndTheRestGetsChangeSequenceNumbers)
{
    auto batch = MuteBatch();
    const auto sources = Process(batch);
    // Read after the batch, since resolving the source is part of processing and the test does not
    // insert the id itself.
    const auto source = std::stoi(SourceId(kSourceA));
    // Three stored rows give one entry: a source is listed once per log type, not once per row.
    EXPECT_THAT(sources, ElementsAre(ProcessedLogSource{source, kSourceA, kThreatsMute}));
    // The repeated sequence number leaves the batch; the rest are written
    // ascending, the row without a sequence number last (it takes its CSN as
    // its sequence number).
    EXPECT_EQ(Outcomes(batch[kThreatsMute]), "5:s--:;7:s--:;-1:s--:;");
    EXPECT_EQ(
        Query("SELECT GROUP_CONCAT(CONCAT(csn, ':', sequence_no) ORDER BY csn) FROM tblf_threatsmute_event"),
        "1:5,2:7,3:3");
    // The dropped duplicate used up no number: three rows took 1 to 3, and 4 is next.
    EXPECT_EQ(Counter(), "4");

    // Sent again, only the log without a sequence number is new.
    auto again = MuteBatch();
    // Numbers 5 and 7 are already known for this source and log type. The log marked -1 has
    // nothing to be compared by, so it is stored again, with 4 as both its change sequence number
    // and its sequence number.
    Process(again);
    EXPECT_EQ(Outcomes(again[kThreatsMute]), "-1:s--:;");
    EXPECT_EQ(
        Query("SELECT GROUP_CONCAT(CONCAT(csn, ':', sequence_no) ORDER BY csn) FROM tblf_threatsmute_event"),
        "1:5,2:7,3:3,4:4");
    EXPECT_EQ(Counter(), "5");
}

TEST_F(LogsETLMapperTest, TheRecoveryStoresEveryRowInTheBatchOrder)
{
    auto batch = MuteBatch();
    // With the second option set no duplicate is dropped: both logs numbered 5 are stored, as 1
    // and 2. The log without a number is therefore fourth and takes 4, where the normal path gave
    // it 3.
    Process(batch, ETLProcessOptions{false, true});
    EXPECT_EQ(Outcomes(batch[kThreatsMute]), "5:s--:;5:s--:;7:s--:;-1:s--:;");
    EXPECT_EQ(
        Query("SELECT GROUP_CONCAT(CONCAT(csn, ':', sequence_no) ORDER BY csn) FROM tblf_threatsmute_event"),
        "1:5,2:5,3:7,4:4");
    EXPECT_EQ(Counter(), "5");
}

// The latest text of every status section.
class CStatusCapture : public Products::Common::Brix::TraceLog::IStatusLogger
{
public:
    void AddStatusLog(const std::string& text, const std::string& scope) override { sections[scope] = text; }
    std::map<std::string, std::string> sections;
};

TEST_F(LogsETLMapperTest, RowsOfADisabledLogTypeAreFilteredOutAndCounted)
{
    // SetUp has already made the mapper, so this works only because the filter reads the variable
    // later than that. The line must stay ahead of the first batch.
    setenv("QUOR_LOG_BLACKLIST", "129", 1);
    // Every reading of the clock is 16 seconds after the one before, so each
    // report is due.
    auto status = std::make_shared<CStatusCapture>();
    std::int64_t now = 0;
    mapper->SetReportSettings({status, [&now] { return now += 16'000'000'000LL; }, {}});
    auto batch = MuteBatch();
    batch[kThreat] = {Row(kThreat, 1, 1, kSourceB)};
    const auto sources = Process(batch);
    // The repeated 5 has left before the disabled types are filtered, so three rows are marked and
    // the status text counts 3 logs, not 4. A filtered row counts as succeeded although nothing is
    // stored for it.
    EXPECT_EQ(Outcomes(batch[kThreatsMute]), "5:s-f:FilteredOut;7:s-f:FilteredOut;-1:s-f:FilteredOut;");
    EXPECT_EQ(Outcomes(batch[kThreat]), "1:s--:;");
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threatsmute_event"), "0");
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threat_event"), "1");
    // The disabled type's sources are still reported, after sorting by type.
    EXPECT_THAT(sources,
                ElementsAre(ProcessedLogSource{std::stoi(SourceId(kSourceB)), kSourceB, kThreat},
                            ProcessedLogSource{std::stoi(SourceId(kSourceA)), kSourceA, kThreatsMute}));
    ASSERT_TRUE(mapper->GetDisabledLogsFilter());
    EXPECT_TRUE(mapper->GetDisabledLogsFilter()->IsDisabled(kThreatsMute));
    // The section is the title, the filter's message with its line end trimmed, then one line per
    // counted type.
    EXPECT_EQ(
        status->sections["Disabled Logs"],
        "Disabled Logs\nThese logs are disabled THREATSMUTE_EVENT.\nTHREATSMUTE_EVENT: 3 logs disabled");
}

TEST_F(LogsETLMapperTest, KeyFramesReplaceAComputersStatusRows)
{
    // The rows carry no sequence number, so the duplicate filter cannot drop a log that is sent
    // again on purpose, as number 3 is below.
    const auto tickets = [](std::int64_t keyFrame, std::vector<int> numbers)
    {
        std::vector<CSerializedRow> rows;
        for (const int number : numbers)
            rows.push_back(Row(kCloningTickets, number, -1, kSourceA, keyFrame));
        return rows;
    };
    const auto stored = []
    { return Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_computercloningtickets_status"); };
    SerializedRowsByLogType first{{kCloningTickets, tickets(1, {1, 2})}};
    Process(first);
    const auto source = SourceId(kSourceA);
    EXPECT_EQ(Outcomes(first[kCloningTickets]), "-1:s--:;-1:s--:;");
    EXPECT_EQ(stored(), "2");
    EXPECT_EQ(
        Query("SELECT CONCAT(SourceUuid_id, ':', logtype, ':', keyframe_no) FROM tbl_log_kf_per_source"),
        source + ":220:1");

    // Key frame 2 holds a single row and takes the place of both rows of key frame 1, so the count
    // falls from 2 to 1.
    SerializedRowsByLogType second{{kCloningTickets, tickets(2, {3})}};
    Process(second);
    EXPECT_EQ(stored(), "1");
    const auto counter = Counter();

    // The same key frame sent again leaves one row, not two. The row count alone could also mean
    // that the batch was ignored, so the moved counter is checked as well.
    SerializedRowsByLogType repeated{{kCloningTickets, tickets(2, {3})}};
    Process(repeated);
    EXPECT_EQ(stored(), "1");
    EXPECT_NE(Counter(), counter);

    // Two key frames in one batch: the two rows of key frame 3 give way to the single row of key
    // frame 4, and 4 is the number the mapper reports for the source.
    SerializedRowsByLogType two{{kCloningTickets, tickets(3, {4, 5})}};
    auto four = tickets(4, {6});
    two[kCloningTickets].insert(two[kCloningTickets].end(), four.begin(), four.end());
    Process(two);
    EXPECT_EQ(stored(), "1");
    EXPECT_EQ(mapper->GetKeyframeNumbers(kSourceA),
              (std::map<std::int32_t, std::int64_t>{{kCloningTickets, 4}}));
}

TEST_F(LogsETLMapperTest, TheAppliedPoliciesCountFollowsTheStoredCount)
{
    constexpr std::int32_t kAppliedPolicies = 106;
    const auto source = mapper->GetStaticObjectIdResolver()->GetId(kSourceA);
    // Each erase removes one hyphen from a text that the previous erase has shortened, so the
    // original positions 8, 13, 18 and 23 become 8, 12, 16 and 20.
    Execute("INSERT INTO tbl_computers_aggr (computer_id, computer_uuid) VALUES (" + std::to_string(source) +
            ", UNHEX('" + std::string(kSourceA).erase(8, 1).erase(12, 1).erase(16, 1).erase(20, 1) + "'))");
    const auto count = [&]
    {
        return Query(
            "SELECT CAST(applied_policies_count AS CHAR) FROM tbl_computers_aggr WHERE computer_id = " +
            std::to_string(source));
    };
    // The second round shows that a later count replaces the earlier one, both in the status table
    // and in the computer's aggregate: 1001 first, then 1002. The key frame number rises along
    // with it.
    for (const int number : {1, 2})
    {
        // A current row (delta action 1, added) of the computer.
        auto row = Row(kAppliedPolicies, number, -1, kSourceA, number);
        row.data->SetInt64(Brix::Testing::ScannedSymbol(kAppliedPolicies, "DeltaAction"), 1);
        SerializedRowsByLogType batch{{kAppliedPolicies, {row}}};
        Process(batch);
        EXPECT_EQ(Outcomes(batch[kAppliedPolicies]), "-1:s--:;");
        EXPECT_EQ(Query("SELECT CAST(Count AS CHAR) FROM tblf_appliedpoliciescount_status"),
                  std::to_string(1000 + number));
        EXPECT_EQ(count(), std::to_string(1000 + number));
    }
    // SetUp does not clear this table, so the test removes its own row.
    Execute("DELETE FROM tbl_computers_aggr");
}

TEST_F(LogsETLMapperTest, AFailingPlanLosesNothing)
{
    // Inserts fail for the mute logs alone, while the threat log in the same call has to be
    // stored.
    FailInserts("tblf_threatsmute_event", "45000", 1644);
    auto batch = MuteBatch();
    batch[kThreat] = {Row(kThreat, 1, 1, kSourceB)};
    const auto sources = Process(batch);
    // Rows that could not be written stay in the batch with a message and without the succeeded
    // flag. The repeated 5 is missing here too, since duplicates are dropped before the write.
    EXPECT_EQ(
        Outcomes(batch[kThreatsMute]),
        "5:---:Failed to write. Check Information level.;7:---:Failed to write. Check Information level.;"
        "-1:---:Failed to write. Check Information level.;");
    EXPECT_EQ(Outcomes(batch[kThreat]), "1:s--:;");
    // The source of the failed rows is not reported as processed, unlike the source of rows
    // dropped for a disabled type.
    EXPECT_THAT(sources, ElementsAre(ProcessedLogSource{std::stoi(SourceId(kSourceB)), kSourceB, kThreat}));
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threatsmute_event"), "0");
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threat_event"), "1");
    // The stored threat log took number 1. The failed mute logs kept none, or the counter would
    // stand higher.
    EXPECT_EQ(Counter(), "2");

    // The detector was dropped: the same logs are not taken for duplicates.
    Execute("DROP TRIGGER test_failing_insert");
    auto again = MuteBatch();
    Process(again);
    EXPECT_EQ(Outcomes(again[kThreatsMute]), "5:s--:;7:s--:;-1:s--:;");
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threatsmute_event"), "3");
}

TEST_F(LogsETLMapperTest, AFailingDuplicateFilterFailsOnlyItsLogType)
{
    // The filter reads the mute logs' fact table, which is away.
    Execute("RENAME TABLE tblf_threatsmute_event TO test_away");
    auto batch = MuteBatch();
    batch[kThreat] = {Row(kThreat, 1, 1, kSourceB)};
    const auto sources = Process(batch);
    // Put back before the checks, because the last one reads this table and the SetUp of later
    // tests deletes from it.
    Execute("RENAME TABLE test_away TO tblf_threatsmute_event");
    for (const auto& row : batch[kThreatsMute])
    {
        EXPECT_FALSE(row.result.succeeded);
        EXPECT_FALSE(row.result.filteredOut);
        // Only the start of the message and the table name are compared, as the rest is the
        // database's own error text.
        EXPECT_THAT(row.result.message, testing::StartsWith("Failed to filter duplicities: "));
        EXPECT_THAT(row.result.message, HasSubstr("tblf_threatsmute_event"));
    }
    EXPECT_EQ(Outcomes(batch[kThreat]), "1:s--:;");
    EXPECT_THAT(sources, ElementsAre(ProcessedLogSource{std::stoi(SourceId(kSourceB)), kSourceB, kThreat}));
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threatsmute_event"), "0");
}

TEST_F(LogsETLMapperTest, ADeadlockInEveryAttemptEndsAfterElevenAttempts)
{
    // SQLSTATE 40001 with error 1213 is how MariaDB reports a deadlock, the failure that makes the
    // mapper repeat its transaction. The trigger stays in place, so no attempt can succeed.
    FailInserts("tblf_threatsmute_event", "40001", 1213);
    auto batch = MuteBatch();
    testing::internal::CaptureStdout();
    Process(batch, ETLProcessOptions{false, false});
    const std::string printed = testing::internal::GetCapturedStdout();
    // Eleven attempts have ten gaps between them, hence ten waits and ten printed lines.
    EXPECT_EQ(waits, 10);
    std::size_t lines = 0;
    // The search goes on one character past the last match, so each printed line is counted once.
    for (auto at = printed.find("Retrying deadlocked transaction ..."); at != std::string::npos;
         at = printed.find("Retrying deadlocked transaction ...", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u);
    for (const auto& row : batch[kThreatsMute])
    {
        EXPECT_FALSE(row.result.succeeded);
        EXPECT_EQ(row.result.message, "Failed to write. Check Information level.");
    }
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threatsmute_event"), "0");
    // There is no counter row at all: the numbers taken during the attempts were rolled back with
    // them.
    EXPECT_EQ(Counter(), "");
}

TEST_F(LogsETLMapperTest, UnreadableRowsFailTheCallWithoutWriting)
{
    // Each case damages the second of four rows. The first is valid, so an empty table and a
    // missing counter show that the whole batch is refused before anything is written.
    struct Case
    {
        const char* name;
        std::function<void(SerializedRowsByLogType&)> spoil;
        const char* error;
    };
    const Case cases[] = {
        {"unknown log type",
         [](SerializedRowsByLogType& batch) {
             batch[kThreatsMute][1].metadata = std::make_shared<Brix::Common::Logs::CMetadata>(100000, 1, -1);
         },
         "Unknown log type in metadata"},
        {"source uuid held as text",
         [](SerializedRowsByLogType& batch)
         {
             // The uuid is removed first, so that the symbol is present with text as its only
             // value.
             batch[kThreatsMute][1].data->RemoveSymbol(SourceSymbol(kThreatsMute));
             batch[kThreatsMute][1].data->AddString(SourceSymbol(kThreatsMute), kSourceA);
         },
         "The symbol "},
        {"no source uuid",
         [](SerializedRowsByLogType& batch)
         { batch[kThreatsMute][1].data->RemoveSymbol(SourceSymbol(kThreatsMute)); },
         "Cannot find symbol "},
    };
    // The cases can share one database without clearing it, since a refused batch leaves neither
    // rows nor a counter.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto batch = MuteBatch();
        c.spoil(batch);
        EXPECT_THAT([&] { Process(batch); }, testing::Throws<std::exception>(testing::Property(
                                                 &std::exception::what, HasSubstr(c.error))));
        EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threatsmute_event"), "0");
        EXPECT_EQ(Counter(), "");
    }
}

// Asks for the server's identity at every batch start.
class CServerIdentityPlugin : public ETLUtils::ETLPlugin
{
public:
    CServerIdentityPlugin() : ETLPlugin("CServerIdentityPlugin") {}
    void OnBeginETLLoop(IProcessCallbacks& callbacks) override
    {
        // Reached on every batch, but an entry is added only if the request returns, so the list
        // counts successful answers.
        identities.push_back(callbacks.GetServerUuid());
    }
    std::vector<ETLUtils::ServerIdentity> identities;
};

TEST_F(LogsETLMapperTest, TheServersIdentityIsResolvedOncePerMapper)
{
    // Without the server among the static objects the plug-in's request
    // fails, and the next batch asks again.
    auto plugin = std::make_shared<CServerIdentityPlugin>();
    mapper->AddPlugin(plugin);
    // A batch without rows is enough, as plug-ins are called at the start of the loop whether or
    // not there are logs.
    SerializedRowsByLogType empty;
    Process(empty);
    EXPECT_TRUE(plugin->identities.empty());

    // Asking the resolver for the id also registers the uuid, which lets the next batch's request
    // succeed.
    const auto id = mapper->GetStaticObjectIdResolver()->GetId(kServer);
    Process(empty);
    // Later invokers answer from the mapper: the stored id is gone.
    Execute(
        "DELETE FROM tbl_static_object_ids WHERE object_uuid = UNHEX('20000000000000000000000000000001')");
    Process(empty);
    // Three batches gave two answers: the first failed, the second was resolved and the third came
    // from the mapper.
    ASSERT_EQ(plugin->identities.size(), 2u);
    for (const auto& identity : plugin->identities)
    {
        EXPECT_EQ(identity.id, id);
        EXPECT_EQ(identity.uuid, kServer);
    }
}

TEST_F(LogsETLMapperTest, EmptyBatchesAndAnEmptyTranslator)
{
    SerializedRowsByLogType empty;
    EXPECT_TRUE(Process(empty).empty());

    // A log type with an empty list behaves like an empty batch: no source is reported and no
    // counter row is created.
    SerializedRowsByLogType emptyList{{kThreatsMute, {}}};
    EXPECT_TRUE(Process(emptyList).empty());
    EXPECT_EQ(Counter(), "");

    auto batch = MuteBatch();
    // Calls the mapper directly, because Process passes the fixture's translator.
    EXPECT_THAT([&] { mapper->ProcessETLData(batch, nullptr, {}); },
                testing::ThrowsMessage<std::runtime_error>(
                    "CLogsETLMapper::ProcessETLData(): translator is not initialized!"));
    // The source id is still 0, so the translator is checked before any row is resolved.
    EXPECT_EQ(batch[kThreatsMute][0].sourceId, 0);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
