/*
 * Checks how logs held in memory become the block of a proto scan. The fixture turns Records into
 * a log container, registers it as the engine's "scan_proto" resource, and runs a small plan whose
 * scan reads it. The tests then compare the order, types and values of the columns, the defaults
 * written back into the logs, and the texts of failures. The last test looks at the table of
 * identifier columns by log type without running a plan.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "database/etl/invoker/BRIXLogContainer.h"
#include "database/etl/operators/LogTypeIdentifierColumns.h"
#include "database/etl/operators/ScanProtoOperator.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "schemas/testing/UtcTimes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Brix::Testing::MakeUtcTime;

namespace Logs = Brix::Common::Logs;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// Symbol numbers of the event side of THREATSMUTE_EVENT (129).
constexpr std::int32_t kThreatsMute = 129;
constexpr std::int32_t kMuteSourceUuid = 2416, kMuteSeverity = 2418, kMuteOccurred = 2419, kMuteCsn = 2421,
                       kMuteLogSequence = 2422, kMuteLogSource = 2423, kMuteProduct = 2424, kMuted = 2425;
// THREAT_EVENT (93) and its columns with and without defaults.
constexpr std::int32_t kThreat = 93;
// A log without the first two gets a default for them during the scan; the third stays unset and
// reads as null.
constexpr std::int32_t kThreatNeedRestart = 1685, kThreatHash = 3414, kThreatFirstSeen = 3413;
// A log type with two identifier columns, and one of its own symbols.
constexpr std::int32_t kTaskClient = 152, kTaskClientStatus = 2850;
// APPS_INSTALLED_STATUS (1), a delta log type, and its delta-side severity.
constexpr std::int32_t kAppsInstalled = 1, kAppsSeverity = 7;

// A container whose UUIDs come as 32 hex digits, without dashes.
class CUndashedUuids final : public Logs::CSymbolContainer
{
public:
    // Strips the dashes on reading only, so the stored UUID keeps its normal form. The scan thus
    // receives 32 characters where it requires 36.
    UuidMessage GetUuid(std::int32_t symbol) const override
    {
        UuidMessage uuid = CSymbolContainer::GetUuid(symbol);
        std::string text = uuid.uuid();
        std::erase(text, '-');
        uuid.set_uuid(text);
        return uuid;
    }
};

// What a test sets of one log. A new Record makes its own container, but a copied Record shares
// the container of its source, so writes through one are seen through the other.
struct Record
{
    std::int32_t logType = kThreatsMute;
    std::shared_ptr<Logs::ISymbolContainer> values = std::make_shared<Logs::CSymbolContainer>();
    std::int64_t sequence = -1;
    std::int64_t keyframe = -1;
    std::int64_t csn = 0;
    std::int32_t sourceId = 0;
    ETLUtils::IdLookups ids;
};

class ScanProtoTest : public testing::Test
{
protected:
    // Runs a scan of the columns over the records and returns its block. The item gets the
    // record's own values pointer and not a copy, so whatever the scan writes into a log can be
    // checked through the Record afterwards.
    std::shared_ptr<CBlock> Scan(const std::vector<std::string>& columns, const std::vector<Record>& records)
    {
        logs = std::make_shared<CBRIXLogContainer>();
        for (const auto& r : records)
        {
            // Copied because the records are const and some tests scan the same one twice; the
            // move below then empties only the copy.
            ETLUtils::IdLookups ids = r.ids;
            ETLUtils::CETLInternalLogItem item(
                std::make_shared<Logs::CMetadata>(r.logType, r.sequence, r.keyframe), r.values,
                std::move(ids), r.sourceId);
            item.csn = r.csn;
            logs->Append(item);
        }
        run.engine->resources["scan_proto"] = logs;
        // The table name is the same for each log type used here, so the scan must take the type
        // from the logs themselves.
        std::string text =
            R"({"nodes":{"scan1":{"type":"SCAN_PROTO_PLAN_NODE","table":"tbl_log_x","columns":[)";
        for (std::size_t i = 0; i < columns.size(); ++i)
            text += (i == 0 ? "\"" : ",\"") + columns[i] + "\"";
        text += R"(]},"print":{"type":"PRINT_PLAN_NODE","columns":[]}},"edges":[["scan1","print"]]})";
        return run.Run(text, "scan1");
    }
    std::string Failure(const std::vector<std::string>& columns, const std::vector<Record>& records)
    {
        try
        {
            Scan(columns, records);
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return {};
    }

    CPlanRun run;
    std::shared_ptr<CBRIXLogContainer> logs;
};

TEST_F(ScanProtoTest, SymbolsInDescriptorOrderThenStandardColumnsUnderThePlansSpelling)
{
    // This log has no value for LogId_SourceUuid, which therefore reads as null although its
    // neighbours are set. It also carries a CSN symbol of 7, which must not show up in place of
    // the log's own 500.
    Record first;
    first.values->AddUuid(kMuteSourceUuid, std::string("00112233-4455-6677-8899-aabbccddeeff"));
    first.values->AddInt64(kMuteSeverity, 3);
    first.values->AddTime(kMuteOccurred, MakeUtcTime(2026, 3, 4, 12, 30, 45));
    first.values->AddInt64(kMuteCsn, 7);
    first.values->AddInt64(kMuteLogSequence, 11);
    first.values->AddResourceId(kMuteProduct, 5);
    first.values->AddBool(kMuted, true);
    first.sequence = -1;
    first.keyframe = 0;
    first.csn = 500;
    first.sourceId = 9;
    Record second;
    second.sequence = 42;
    second.keyframe = 3;
    second.csn = 501;
    second.sourceId = 10;
    // The columns are asked for in a mixed order on purpose. The block has the log's symbols
    // first, then the identifier column, then sequence_no, keyframe_no and csn.
    const auto block =
        Scan({"csn", "sequence_no", "keyframe_no", "SourceUuid", "SourceUuid_id", "Occurred", "Severity",
              "LogId_Sequence_number", "LogId_SourceUuid", "LogId_Product", "Muted"},
             {first, second});
    AbstractTable& table = *block->table;
    EXPECT_THAT(GetColumnNames(table),
                ElementsAre("SourceUuid", "Severity", "Occurred", "LogId_Sequence_number", "LogId_SourceUuid",
                            "LogId_Product", "Muted", "SourceUuid_id", "sequence_no", "keyframe_no", "csn"));
    // Some types differ from the symbol's kind: the boolean Muted is stored as INT16, and
    // SourceUuid_id, filled from the source id, is INT32.
    const std::vector<ColumnType> types = {ColumnType::UUID,  ColumnType::INT64, ColumnType::DATE_TIME,
                                           ColumnType::INT64, ColumnType::UUID,  ColumnType::INT64,
                                           ColumnType::INT16, ColumnType::INT32, ColumnType::INT64,
                                           ColumnType::INT64, ColumnType::INT64};
    for (std::uint64_t column = 0; column < types.size(); ++column)
        EXPECT_EQ(table.getColumnDescription(column, 0).dataType, types[column]) << column;
    const auto rows = Rows(table);
    ASSERT_EQ(rows.size(), 2U);
    // With sequence -1 and keyframe 0, the first log shows its change number 500 as sequence_no
    // and 1 as keyframe_no. The second log has a sequence of its own and keeps 42 and 3.
    // SourceUuid_id shows the source ids 9 and 10.
    EXPECT_THAT(rows[0], ElementsAre("00112233-4455-6677-8899-aabbccddeeff", "3", "2026-Mar-04 12:30:45",
                                     "11", "null", "5", "1", "9", "500", "1", "500"));
    EXPECT_THAT(rows[1],
                ElementsAre("null", "null", "null", "null", "null", "null", "null", "10", "42", "3", "501"));
    EXPECT_EQ(run.Operator("scan1").rowCount, 2U);
    // The block is made once.
    EXPECT_EQ(run.Operator("scan1").GetNext(-1), block);
}

TEST_F(ScanProtoTest, ACsnTaggedSymbolIsNotScannedAndItsColumnComesFromTheLogsChangeNumber)
{
    Record record;
    // The symbol says 7 and the log says 500, so the value in the row tells which one was used.
    record.values->AddInt64(kMuteCsn, 7);
    record.values->AddInt64(kMuteSeverity, 2);
    record.csn = 500;
    const auto block = Scan({"Severity", "CSN"}, {record});
    EXPECT_THAT(GetColumnNames(*block->table), ElementsAre("Severity", "CSN"));
    EXPECT_THAT(Rows(*block->table)[0], ElementsAre("2", "500"));

    // The unknown name matches no column, leaving two columns for three names. The scan notices
    // the difference in number, and its message names the node but not the column.
    EXPECT_EQ(Failure({"Severity", "CSN", "NoSuchColumn"}, {record}),
              "Number of columns in scan1 is different from SQL select_clause.");
}

TEST_F(ScanProtoTest, DefaultsAreWrittenIntoTheLogsAndIdentifiersComeFromTheirLookups)
{
    Record withUser;
    withUser.logType = kThreat;
    withUser.ids = {{"UserId_id", 42}};
    Record withoutUser = withUser;
    // The copy above shares the first record's container. A separate one is needed so that each
    // log has to receive its defaults on its own.
    withoutUser.values = std::make_shared<Logs::CSymbolContainer>();
    // An entry without a value is a known "no user" and reads as null. An entry that is absent
    // altogether is an error, as the next test shows.
    withoutUser.ids = {{"UserId_id", std::nullopt}};
    const auto block = Scan({"NeedRestart", "Hash", "FirstSeenTime", "UserId_id"}, {withUser, withoutUser});
    EXPECT_THAT(GetColumnNames(*block->table),
                ElementsAre("NeedRestart", "FirstSeenTime", "Hash", "UserId_id"));
    const auto rows = Rows(*block->table);
    EXPECT_THAT(rows[0], ElementsAre("0", "null", "", "42"));
    EXPECT_THAT(rows[1], ElementsAre("0", "null", "", "null"));
    // The scan put the defaults into the containers themselves: false, read as "0", and an empty
    // hash. FirstSeenTime has no default, so the log still lacks it after the scan and the row
    // shows null.
    EXPECT_TRUE(withUser.values->Contains(kThreatNeedRestart));
    EXPECT_FALSE(withUser.values->GetBool(kThreatNeedRestart));
    EXPECT_TRUE(withUser.values->Contains(kThreatHash));
    EXPECT_FALSE(withUser.values->Contains(kThreatFirstSeen));
}

TEST_F(ScanProtoTest, IdentifierColumnsFollowTheLogTypesTable)
{
    Record task;
    task.logType = kTaskClient;
    task.values->AddInt64(kTaskClientStatus, 4);
    task.ids = {{"TaskId_id", 8}, {"TriggerGroupId_id", 9}};
    auto block = Scan({"Status", "TaskId_id", "TriggerGroupId_id"}, {task});
    EXPECT_THAT(GetColumnNames(*block->table), ElementsAre("Status", "TaskId_id", "TriggerGroupId_id"));
    EXPECT_EQ(block->table->getColumnDescription(1, 0).dataType, ColumnType::INT32);
    EXPECT_THAT(Rows(*block->table)[0], ElementsAre("4", "8", "9"));

    // Drops the TaskId_id entry that the log type calls for. The scan fails with the names of the
    // log type and the column and does not fall back to null.
    task.ids = {{"TriggerGroupId_id", 9}};
    EXPECT_EQ(Failure({"Status", "TaskId_id", "TriggerGroupId_id"}, {task}),
              "ETL: ScanOperator: Log TASK_CLIENT_EVENT has a missing extension named: TaskId_id");

    // A delta log type without identifier columns reads its delta-side symbols.
    Record apps;
    apps.logType = kAppsInstalled;
    apps.values->AddInt64(kAppsSeverity, 6);
    CPlanRun fresh;
    // Gives the last scan a new engine, so that nothing from the failed run before it can affect
    // the result.
    run.engine = std::move(fresh.engine);
    block = Scan({"Severity"}, {apps});
    EXPECT_THAT(GetColumnNames(*block->table), ElementsAre("Severity"));
    EXPECT_THAT(Rows(*block->table)[0], ElementsAre("6"));
}

TEST_F(ScanProtoTest, MalformedInputsFailWithTheirTexts)
{
    Record undashed;
    undashed.values = std::make_shared<CUndashedUuids>();
    undashed.values->AddUuid(kMuteSourceUuid, std::string("00112233-4455-6677-8899-aabbccddeeff"));
    // A UUID text has 32 hex digits and four dashes, 36 characters in all; the container above
    // delivers it without the dashes.
    EXPECT_EQ(Failure({"SourceUuid"}, {undashed}), "Uuid required 36chars, but 32 is available");

    // One block has one set of columns, and those depend on the log type, so logs of types 129 and
    // 93 cannot be scanned together even though Severity is the only column asked for.
    Record mute;
    Record threat;
    threat.logType = kThreat;
    EXPECT_EQ(Failure({"Severity"}, {mute, threat}),
              "CScanProtoOperator::Init(): list of data contains different log types.");

    // The fixture's engine already holds a "scan_proto" resource from the scans above, so this
    // case needs a run of its own where nothing was registered.
    CPlanRun noResource;
    EXPECT_EQ(noResource.Failure(
                  R"({"nodes":{"scan1":{"type":"SCAN_PROTO_PLAN_NODE","table":"t","columns":["csn"]},)"
                  R"("print":{"type":"PRINT_PLAN_NODE","columns":[]}},"edges":[["scan1","print"]]})"),
              "CScanProtoOperator::Init(): resource 'scan_proto' was not found.");
}

TEST_F(ScanProtoTest, AnEmptyContainerGivesAnEmptyBlockWithThePlansColumns)
{
    // With no log there is no log type to look columns up by, yet the block still has the plan's
    // names. The order rule holds here too: csn comes first in the plan and last in the block.
    const auto block = Scan({"csn", "Severity", "SourceUuid_id"}, {});
    EXPECT_THAT(GetColumnNames(*block->table), ElementsAre("Severity", "SourceUuid_id", "csn"));
    EXPECT_EQ(block->table->getRowCount(), 0U);
}

TEST(LogTypeIdentifierColumnsTest, EightLogTypesWithTheirColumnsInOrderBuiltOnceForAllThreads)
{
    // Each thread writes its own element and both are read after the joins, so the test itself has
    // no data race. Equal addresses show that both threads got the same table object.
    const IdentifierColumnTable* seen[2] = {};
    std::thread a([&] { seen[0] = &LogTypeIdentifierColumns(); });
    std::thread b([&] { seen[1] = &LogTypeIdentifierColumns(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    const auto& table = LogTypeIdentifierColumns();
    std::vector<std::int32_t> logTypes;
    for (const auto& [logType, columns] : table)
    {
        logTypes.push_back(logType);
        for (const auto& column : columns)
            EXPECT_EQ(column.type, DataType::Int32Type);
    }
    // ElementsAre compares in order, so walking the table has to give the log types in ascending
    // order.
    EXPECT_THAT(logTypes, ElementsAre(45, 93, 94, 130, 152, 157, 171, 213));
    std::vector<std::string> names;
    for (const auto& column : IdentifierColumnsOf(152))
        names.push_back(column.name);
    EXPECT_THAT(names, ElementsAre("TaskId_id", "TriggerGroupId_id"));
    EXPECT_EQ(IdentifierColumnsOf(93).size(), 1U);
    EXPECT_EQ(IdentifierColumnsOf(93)[0].name, "UserId_id");
    // A log type that is not in the table gives an empty list and no exception, so callers can
    // loop over the result without asking first.
    EXPECT_TRUE(IdentifierColumnsOf(1).empty());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
