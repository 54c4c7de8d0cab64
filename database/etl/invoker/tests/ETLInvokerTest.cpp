// The ETL invoker on MariaDB: each log type's built-in plan run in one
// transaction with the change sequence numbers of the server-wide counter,
// the plug-in events around it and the callbacks the plug-ins get.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/ETLInvoker.h"
#include "database/etl/invoker/tests/InvokerTestSupport.h"
#include "database/etl/testing/LogValues.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/tags/TableChangesStatus.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "kernel/testing/WaitUntil.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{
namespace
{

using Brix::Testing::MakeLogItem;
using Items = ETLPlugin::Items;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Log type numbers as they appear in the journal lines and in the logtype columns. Their order
// matters: 122 is below 129, so a batch with both types runs audit first whatever order the logs
// were added in.
constexpr std::int32_t kAudit = 122;
constexpr std::int32_t kFunctionalityComputer = 13;
constexpr std::int32_t kThreat = 93;
constexpr std::int32_t kScan = 94;
constexpr std::int32_t kThreatsMute = 129;
constexpr std::int32_t kCloningTickets = 220;
constexpr std::int32_t kComputerConnected = 6;

// Records every event it gets as "<event> <log type>" and offers hooks for
// what a test wants it to do inside an event.
class CRecordingPlugin final : public ETLPlugin
{
public:
    // The journal is kept by reference, so it must outlive the plug-in, and several plug-ins may
    // write to the same one. The name is what the log line of a failing plug-in shows.
    explicit CRecordingPlugin(std::vector<std::string>& journal, std::string pluginName = "CRecordingPlugin")
        : ETLPlugin(std::move(pluginName)), events(journal)
    {
    }

    void OnTransactionStarted(ITransactionCallbacks& callbacks, Items& items, LogType logType) override
    {
        // The event is recorded before the hook runs, here and in the other events with a hook, so
        // an event whose hook throws is still in the journal.
        Record("OnTransactionStarted", logType, items);
        if (onTransactionStarted)
            onTransactionStarted(callbacks, items);
    }
    void OnTransactionBeforeCommit(ITransactionCallbacks& callbacks, const LogSequenceRange& range,
                                   Items& items, LogType logType) override
    {
        Record("OnTransactionBeforeCommit", logType, items);
        // Copied ahead of the hook for the same reason: the range stays readable after the run
        // even if the hook throws.
        ranges.push_back(range);
        if (beforeCommit)
            beforeCommit(callbacks);
    }
    // The hook gets skipPlan by reference; setting it to true keeps the built-in plan from running
    // for this log type.
    void OnProcessETLDataOne(bool& skipPlan, IProcessCallbacks& callbacks, Items& items,
                             LogType logType) override
    {
        Record("OnProcessETLDataOne", logType, items);
        if (onProcess)
            onProcess(skipPlan, callbacks);
    }
    void OnFinishedProcessETLDataOne(IProcessCallbacks& callbacks, Items& items, LogType logType) override
    {
        Record("OnFinishedProcessETLDataOne", logType, items);
        if (onFinished)
            onFinished(callbacks);
    }
    // The loop events belong to no log type and carry no items, so their journal line is the bare
    // event name.
    void OnBeginETLLoop(IProcessCallbacks&) override { events.push_back("OnBeginETLLoop"); }
    void OnFinishedETLLoop(IProcessCallbacks&) override { events.push_back("OnFinishedETLLoop"); }

    // Hooks are empty by default and are tested before the call. A test can set them after the
    // plug-in was added, because the plug-ins set and the test share the same object.
    std::function<void(ITransactionCallbacks&, Items&)> onTransactionStarted;
    std::function<void(ITransactionCallbacks&)> beforeCommit;
    std::function<void(bool&, IProcessCallbacks&)> onProcess;
    std::function<void(IProcessCallbacks&)> onFinished;
    std::vector<LogSequenceRange> ranges;

private:
    // Builds one journal line from the event, the log type and the csn of each item in order. Two
    // items that have no numbers yet give "OnProcessETLDataOne 129 0 0"; once numbered 1 and 2
    // they give "OnTransactionStarted 129 1 2".
    void Record(const char* event, LogType logType, const Items& items)
    {
        std::string line = std::string(event) + " " + std::to_string(logType);
        for (const auto& item : items)
            line += " " + std::to_string(item.csn);
        events.push_back(line);
    }

    std::vector<std::string>& events;
};

// Reads back what a run left in the database as short texts and collects the plug-in events in one
// journal, so that a test can compare a whole outcome with a single string or list.
class ETLInvokerTest : public InvokerDatabaseTest
{
protected:
    // The stored value is the next free number, not the last one used: after logs 1 to 3 it is
    // "4". Tests expect an empty text while no run has committed a counter.
    std::string Counter()
    {
        return Query(
            "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE "
            "pair_key = '_log_seq_CSN'");
    }
    // One entry per row in csn order: "1:41:71" is csn 1, sequence_no 41 and source 71. An empty
    // table gives an empty text.
    std::string ThreatsMuteRows()
    {
        return Query(
            "SELECT GROUP_CONCAT(CONCAT(csn, ':', sequence_no, ':', SourceUuid_id) ORDER BY csn) FROM "
            "tblf_threatsmute_event");
    }
    std::string AuditCsns() { return Query("SELECT GROUP_CONCAT(csn ORDER BY csn) FROM tblf_audit_event"); }

    // Recorders added to one invoker share the journal, so with two of them an event appears
    // twice. The returned pointer is for setting hooks and reading ranges.
    std::shared_ptr<CRecordingPlugin> AddRecorder(CTestInvoker& invoker,
                                                  const std::string& name = "CRecordingPlugin")
    {
        auto plugin = std::make_shared<CRecordingPlugin>(journal, name);
        invoker.GetPluginsSet().Add(plugin);
        return plugin;
    }

    std::vector<std::string> journal;
};

// With no counter row, numbering starts at 1. The second log is made with -1 where the others have
// 41 and 43, and is stored with sequence_no 2 instead of -1.
TEST_F(ETLInvokerTest, EventPlanStoresTheLogsWithNumbersFromAnEmptyCounter)
{
    auto invoker = Invoker();
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 41, -1, 71));
    batch.Add(MakeLogItem(kThreatsMute, 2, -1, -1, 72));
    batch.Add(MakeLogItem(kThreatsMute, 3, 43, -1, 73));

    EXPECT_TRUE(batch.RunOn(*invoker));

    EXPECT_EQ(ThreatsMuteRows(), "1:41:71,2:2:72,3:43:73");
    EXPECT_EQ(Counter(), "4");
    EXPECT_TRUE(Log().Contains(
        "ETL CLogsETLMapper: Starting plan for logtype: THREATSMUTE_EVENT - number of logs:3"));
    const auto lines = Log().Lines();
    const auto finishing = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line)
                                        {
                                            // rfind with start position 0 matches only at the
                                            // beginning of the line, so this is a prefix test. The
                                            // duration and the statistics differ from run to run,
                                            // which is why only the fixed start and end of the
                                            // line are compared.
                                            return line.rfind(
                                                       "ETL CLogsETLMapper: Finishing plan for logtype: "
                                                       "THREATSMUTE_EVENT. LogCount: 3. Duration: ",
                                                       0) == 0;
                                        });
    // Has to be an ASSERT, since the next lines dereference the iterator.
    ASSERT_NE(finishing, lines.end());
    EXPECT_THAT(*finishing, HasSubstr(". Statistics: {Total: "));
    EXPECT_THAT(*finishing, ::testing::EndsWith(". Enable-dim-opt: 0."));
}

// Each batch runs on a new invoker, so the second one can continue only from the database: 41 and
// 42 go to the first run, 43 to the second, and 44 is left as the next free number.
TEST_F(ETLInvokerTest, NumbersContinueFromASetCounter)
{
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('_log_seq_CSN', '41')");
    Batch first;
    first.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    first.Add(MakeLogItem(kThreatsMute, 2, 2, -1, 71));
    EXPECT_TRUE(first.RunOn(*Invoker()));
    Batch second;
    second.Add(MakeLogItem(kThreatsMute, 3, 3, -1, 71));
    EXPECT_TRUE(second.RunOn(*Invoker()));

    EXPECT_EQ(ThreatsMuteRows(), "41:1:71,42:2:71,43:3:71");
    EXPECT_EQ(Counter(), "44");
}

// Both logs of key frame 1 stay, because they belong to the same frame. The log of key frame 2
// then replaces them for source 71: rows 1 and 2 are gone, row 3 remains, and
// tbl_log_kf_per_source moves from 1 to 2. The counter still advances past the removed rows.
TEST_F(ETLInvokerTest, StatusPlanKeepsTheNewestKeyFrame)
{
    Batch first;
    first.Add(MakeLogItem(kCloningTickets, 1, 1, 1, 71));
    first.Add(MakeLogItem(kCloningTickets, 2, 2, 1, 71));
    EXPECT_TRUE(first.RunOn(*Invoker()));
    EXPECT_EQ(Query("SELECT GROUP_CONCAT(csn ORDER BY csn) FROM tblf_computercloningtickets_status"), "1,2");
    EXPECT_EQ(Query("SELECT GROUP_CONCAT(CONCAT(SourceUuid_id, ':', logtype, ':', keyframe_no)) FROM "
                    "tbl_log_kf_per_source"),
              "71:220:1");

    Batch second;
    second.Add(MakeLogItem(kCloningTickets, 3, 3, 2, 71));
    EXPECT_TRUE(second.RunOn(*Invoker()));
    EXPECT_EQ(Query("SELECT GROUP_CONCAT(csn ORDER BY csn) FROM tblf_computercloningtickets_status"), "3");
    EXPECT_EQ(Query("SELECT GROUP_CONCAT(CONCAT(SourceUuid_id, ':', logtype, ':', keyframe_no)) FROM "
                    "tbl_log_kf_per_source"),
              "71:220:2");
    EXPECT_EQ(Counter(), "4");
}

// The audit log is added second but takes number 1, since its type is lower; the two THREATSMUTE
// logs then get 2 and 3 in the order they were added. OnProcessETLDataOne shows 0 because numbers
// are given only inside the transaction, which starts after that event.
TEST_F(ETLInvokerTest, LogTypesRunInAscendingOrderEachInItsOwnTransaction)
{
    auto invoker = Invoker();
    AddRecorder(*invoker);
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    batch.Add(MakeLogItem(kAudit, 2, 2, -1, 72));
    batch.Add(MakeLogItem(kThreatsMute, 3, 3, -1, 73));

    EXPECT_TRUE(batch.RunOn(*invoker));

    // Events carry the items with their numbers as the event sees them.
    EXPECT_THAT(journal,
                ElementsAre("OnProcessETLDataOne 122 0", "OnTransactionStarted 122 1",
                            "OnTransactionBeforeCommit 122 1", "OnFinishedProcessETLDataOne 122 1",
                            "OnProcessETLDataOne 129 0 0", "OnTransactionStarted 129 2 3",
                            "OnTransactionBeforeCommit 129 2 3", "OnFinishedProcessETLDataOne 129 2 3"));
    EXPECT_EQ(AuditCsns(), "1");
    EXPECT_EQ(ThreatsMuteRows(), "2:1:71,3:3:73");
    EXPECT_EQ(Counter(), "4");
}

TEST_F(ETLInvokerTest, LoopEventsGetProcessCallbacks)
{
    auto invoker = Invoker();
    AddRecorder(*invoker);
    invoker->OnBeginETLLoop();
    invoker->OnFinishedETLLoop();
    EXPECT_THAT(journal, ElementsAre("OnBeginETLLoop", "OnFinishedETLLoop"));
}

// A batch without logs is a success, not an error, and does not even write the starting line of a
// plan.
TEST_F(ETLInvokerTest, EmptyBatchRaisesNoEventAndLogsNothing)
{
    auto invoker = Invoker();
    AddRecorder(*invoker);
    Batch batch;
    EXPECT_TRUE(batch.RunOn(*invoker));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(Log().Lines().empty());
}

TEST_F(ETLInvokerTest, FailedPlanLeavesTablesAndCounterAndTheOtherLogTypeIsStored)
{
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('_log_seq_CSN', '10')");
    // The trigger makes the server refuse the insert with error 1644, which is not a deadlock, so
    // the run fails at its first attempt.
    Execute(
        "CREATE TRIGGER threatsmute_fails BEFORE INSERT ON tblf_threatsmute_event FOR EACH ROW SIGNAL "
        "SQLSTATE '45000' SET MESSAGE_TEXT = 'no threats today', MYSQL_ERRNO = 1644");
    auto invoker = Invoker();
    AddRecorder(*invoker);
    Batch batch;
    batch.Add(MakeLogItem(kAudit, 1, 1, -1, 71));
    batch.Add(MakeLogItem(kThreatsMute, 2, 2, -1, 71));

    EXPECT_FALSE(batch.RunOn(*invoker));

    // Audit runs first, takes 10 and commits the counter as 11. The failing type is given 11, but
    // its rollback leaves the counter at 11, so the next run can use that number.
    EXPECT_EQ(AuditCsns(), "10");
    EXPECT_EQ(ThreatsMuteRows(), "");
    EXPECT_EQ(Counter(), "11");
    // The rollback covers the database only: the item in memory still carries number 11 when the
    // finished event sees it.
    EXPECT_EQ(journal.back(), "OnFinishedProcessETLDataOne 129 11");
    EXPECT_TRUE(Log().Contains("ETL Failed to execute plan for logtype THREATSMUTE_EVENT: "));
    const auto lines = Log().Lines();
    EXPECT_THAT(lines.back(), HasSubstr("ETL: Failed to execute plans: THREATSMUTE_EVENT: "));
    EXPECT_THAT(lines.back(), HasSubstr("no threats today (1644)"));
    EXPECT_EQ(RetryWaits(), 0);
}

TEST_F(ETLInvokerTest, DeadlockInEveryAttemptEndsAfterElevenAttempts)
{
    // Error 1213 is the server's deadlock error. The trigger stays in place for the whole test, so
    // no attempt can succeed and the retry limit is reached.
    Execute(
        "CREATE TRIGGER threatsmute_deadlock BEFORE INSERT ON tblf_threatsmute_event FOR EACH ROW SIGNAL "
        "SQLSTATE '40001' SET MYSQL_ERRNO = 1213");
    auto invoker = Invoker();
    AddRecorder(*invoker);
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));

    // The retry notice goes to standard output and not to the log, so it has to be captured here.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(batch.RunOn(*invoker));
    const std::string out = testing::internal::GetCapturedStdout();

    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "Retrying deadlocked transaction ...\n";
    EXPECT_EQ(out, expected);
    // One first attempt and ten repeats make 11 starts but only 10 waits. No attempt gets as far
    // as the event before the commit.
    EXPECT_EQ(RetryWaits(), 10);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "OnTransactionStarted 129 1"), 11);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "OnTransactionBeforeCommit 129 1"), 0);
    EXPECT_THAT(Log().Lines().back(), HasSubstr(kDeadlockRetriesExceeded));
    EXPECT_EQ(Counter(), "");
}

TEST_F(ETLInvokerTest, RepeatedAttemptGivesTheSameNumbersAndRaisesTheTransactionEventsAgain)
{
    Execute(
        "CREATE TRIGGER threatsmute_deadlock BEFORE INSERT ON tblf_threatsmute_event FOR EACH ROW SIGNAL "
        "SQLSTATE '40001' SET MYSQL_ERRNO = 1213");
    // The trigger is dropped during the wait after the first failure, so the second attempt goes
    // through.
    OnRetryWait([this] { Execute("DROP TRIGGER threatsmute_deadlock"); });
    auto invoker = Invoker();
    AddRecorder(*invoker);
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    batch.Add(MakeLogItem(kThreatsMute, 2, 2, -1, 71));

    testing::internal::CaptureStdout();
    EXPECT_TRUE(batch.RunOn(*invoker));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Retrying deadlocked transaction ...\n");

    // The transaction events lie inside the retried part and the process events around it:
    // OnTransactionStarted comes twice, OnProcessETLDataOne and OnFinishedProcessETLDataOne once.
    // Both attempts show 1 and 2, because the rollback also undid the counter. A plug-in must
    // therefore expect to see the same items again.
    EXPECT_THAT(journal, ElementsAre("OnProcessETLDataOne 129 0 0", "OnTransactionStarted 129 1 2",
                                     "OnTransactionStarted 129 1 2", "OnTransactionBeforeCommit 129 1 2",
                                     "OnFinishedProcessETLDataOne 129 1 2"));
    EXPECT_EQ(ThreatsMuteRows(), "1:1:71,2:2:71");
    EXPECT_EQ(Counter(), "3");
}

// A rolled-back attempt may have merged dimension rows that the rollback
// removed into the imprints, so each failed attempt empties them.
TEST_F(ETLInvokerTest, FailedAttemptEmptiesTheDimensionImprints)
{
    Execute(
        "CREATE TRIGGER threatsmute_deadlock BEFORE INSERT ON tblf_threatsmute_event FOR EACH ROW SIGNAL "
        "SQLSTATE '40001' SET MYSQL_ERRNO = 1213");
    OnRetryWait([this] { Execute("DROP TRIGGER threatsmute_deadlock"); });
    auto imprints = std::make_shared<ETL::CMemoryTableImprintManager>();
    // The pairs only make the imprint non-empty, so that the check for zero memory at the end can
    // tell an emptied imprint from an untouched one.
    std::vector<ETL::ImprintPair> pairs = {{1, 10}, {2, 20}};
    imprints->Find("tbld_processname")->MergeScanned(pairs);
    auto invoker = Invoker(false, nullptr, imprints);
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));

    testing::internal::CaptureStdout();
    EXPECT_TRUE(batch.RunOn(*invoker));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Retrying deadlocked transaction ...\n");
    // The second attempt succeeded, so the emptying must come from the failed one.
    EXPECT_EQ(imprints->GetMemoryUsed(), 0U);
    EXPECT_EQ(ThreatsMuteRows(), "1:1:71");
}

// The value must be a number as a whole: "12x" is not read as 12. The run leaves the bad value as
// it found it, and repeating would not help, so there is no retry.
TEST_F(ETLInvokerTest, CounterThatIsNoNumberFailsTheRunWithoutRetry)
{
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('_log_seq_CSN', '12x')");
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    EXPECT_FALSE(batch.RunOn(*Invoker()));
    EXPECT_EQ(ThreatsMuteRows(), "");
    EXPECT_EQ(Counter(), "12x");
    EXPECT_EQ(RetryWaits(), 0);
}

// One transaction reads the counter and keeps its row locked while a second run starts on another
// thread. The second run has to wait and then take the value the first one committed, 20, rather
// than the 5 that was there when it started.
TEST_F(ETLInvokerTest, ConcurrentRunWaitsForTheCounterInsteadOfReusingItsNumbers)
{
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('_log_seq_CSN', '5')");
    auto holder = Invoker();
    // Held by pointer so that the test can end the transaction at a chosen moment, before it joins
    // the thread.
    auto transaction = std::make_unique<CTransaction>(Pool(), "holder");
    EXPECT_EQ(holder->ReadLogSequenceCsn(*transaction), 5);

    // done is read while the other thread may still be writing it, so it is atomic. ok needs no
    // such care, since it is read only after the join.
    std::atomic<bool> done{false};
    bool ok = false;
    std::jthread runner(
        [&]
        {
            Batch batch;
            batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
            ok = batch.RunOn(*Invoker());
            done = true;
        });
    // The other run reads the counter only after the holder's transaction ends.
    EXPECT_TRUE(Brix::Testing::WaitUntil(
        [this]
        {
            // Looks for the other connection's locking read in the server's process list. The text
            // of this query contains the searched pattern itself, so its own connection must be
            // left out or the count would include it.
            return Query(
                       "SELECT CAST(COUNT(*) AS CHAR) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                       "'%pair_key%FOR UPDATE%' AND DB = DATABASE() AND ID <> CONNECTION_ID()") == "1";
        }));
    // Seeing the read in the process list and the run unfinished shows that it is blocked on the
    // lock.
    EXPECT_FALSE(done);
    UpsertCounterOn(*transaction, "20");
    // The commit releases the row lock and must come before the join; otherwise this thread would
    // wait for a run that is waiting for this transaction.
    transaction->Commit();
    transaction.reset();
    runner.join();

    EXPECT_TRUE(ok);
    EXPECT_EQ(ThreatsMuteRows(), "20:1:71");
    EXPECT_EQ(Counter(), "21");
}

// A plug-in failure in OnProcessETLDataOne stops neither the next plug-in nor the plan: both
// recorders have the event and the row is stored. It only turns the result of the batch to false,
// with "Plugin failed." as the reason for the type.
TEST_F(ETLInvokerTest, PluginThatThrowsIsLoggedAndTheNextPluginStillRuns)
{
    auto invoker = Invoker();
    auto thrower = AddRecorder(*invoker, "CThrowingPlugin");
    thrower->onProcess = [](bool&, ETLPlugin::IProcessCallbacks&)
    { throw std::runtime_error("out of order"); };
    AddRecorder(*invoker, "CSecondPlugin");
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));

    EXPECT_FALSE(batch.RunOn(*invoker));

    EXPECT_EQ(std::count(journal.begin(), journal.end(), "OnProcessETLDataOne 129 0"), 2);
    EXPECT_TRUE(
        Log().Contains("ETLPluginsSet: OnProcessETLDataOne faild for plugin CThrowingPlugin.out of order."));
    EXPECT_EQ(ThreatsMuteRows(), "1:1:71");
    EXPECT_EQ(Log().Lines().back(), "ETL: Failed to execute plans: THREATSMUTE_EVENT: Plugin failed.");
}

// Unlike a failure in OnProcessETLDataOne, one in a transaction event neither rolls the plan back
// nor changes the result of the batch.
TEST_F(ETLInvokerTest, PluginThatThrowsInATransactionEventChangesNothingElse)
{
    auto invoker = Invoker();
    auto thrower = AddRecorder(*invoker);
    thrower->beforeCommit = [](ETLPlugin::ITransactionCallbacks&) { throw std::runtime_error("late"); };
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    EXPECT_TRUE(batch.RunOn(*invoker));
    EXPECT_EQ(ThreatsMuteRows(), "1:1:71");
}

// The finished event comes after the commit, so the row stays although the batch reports failure.
// The plan itself did not fail, so no log type follows the colon in the last log line.
TEST_F(ETLInvokerTest, PluginThatThrowsWhenTheLogTypeFinishedFailsTheBatch)
{
    auto invoker = Invoker();
    AddRecorder(*invoker)->onFinished = [](ETLPlugin::IProcessCallbacks&)
    { throw std::runtime_error("after"); };
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    EXPECT_FALSE(batch.RunOn(*invoker));
    EXPECT_EQ(ThreatsMuteRows(), "1:1:71");
    EXPECT_EQ(Log().Lines().back(), "ETL: Failed to execute plans: ");
}

// A skipped plan opens no transaction: neither transaction event is raised, the item keeps number
// 0 and no counter row appears. The batch still counts as successful.
TEST_F(ETLInvokerTest, SkippedPlanUsesNoNumbers)
{
    auto invoker = Invoker();
    AddRecorder(*invoker)->onProcess = [](bool& skip, ETLPlugin::IProcessCallbacks&) { skip = true; };
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    EXPECT_TRUE(batch.RunOn(*invoker));
    EXPECT_THAT(journal, ElementsAre("OnProcessETLDataOne 129 0", "OnFinishedProcessETLDataOne 129 0"));
    EXPECT_EQ(ThreatsMuteRows(), "");
    EXPECT_EQ(Counter(), "");
}

// The plan is looked up after OnProcessETLDataOne and before any transaction, so the process
// events come as a pair with nothing between them.
TEST_F(ETLInvokerTest, LogTypeWithoutAPlanFailsAndStillRaisesTheFinishedEvent)
{
    auto invoker = Invoker();
    AddRecorder(*invoker);
    Batch batch;
    batch.Add(MakeLogItem(kComputerConnected, 1, 1, -1, 71));
    EXPECT_FALSE(batch.RunOn(*invoker));
    EXPECT_THAT(journal, ElementsAre("OnProcessETLDataOne 6 0", "OnFinishedProcessETLDataOne 6 0"));
    EXPECT_EQ(Log().Lines().back(),
              "ETL: Failed to execute plans: COMPUTER_CONNECTED_EVENT: EtlPlanManager::GetPlan: Cannot find "
              "plan for "
              "logtype: COMPUTER_CONNECTED_EVENT\n");
}

// Type 99999 sorts after 129, yet the valid THREATSMUTE log is not stored either. The unknown type
// is thus found before the first type runs, and it ends the call with an exception rather than
// with false.
TEST_F(ETLInvokerTest, UnknownLogTypeLeavesRunBeforeAnyEvent)
{
    auto invoker = Invoker();
    AddRecorder(*invoker);
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    batch.Add(CETLInternalLogItem(std::make_shared<Brix::Common::Logs::CMetadata>(99999),
                                  MakeLogItem(kThreatsMute, 2, 2, -1, 71).data, {}, 71));
    EXPECT_THROW(batch.RunOn(*invoker), std::exception);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(ThreatsMuteRows(), "");
}

TEST_F(ETLInvokerTest, PlanTextThatDoesNotParseOpensNoTransaction)
{
    auto invoker = Invoker();
    AddRecorder(*invoker);
    Items items;
    items.push_back(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    LogSequenceRange range;
    try
    {
        // The plan text is cut off in the middle of an object. It is parsed before the transaction
        // opens, so neither a transaction event nor a counter row may appear.
        invoker->ProcessETLDataOne("{\"nodes\": ", items, static_cast<ETLPlugin::LogType>(kThreatsMute),
                                   range);
        // Reached only if the call returns; the failure is recorded and the checks below still
        // run.
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_THAT(error.what(), ::testing::StartsWith("Parsing ETL CLogsETLMapper plan: "));
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(Counter(), "");
}

// The constructor refuses a null translator, so the mistake shows at once and not during the first
// plan.
TEST_F(ETLInvokerTest, NullTranslatorIsRefused)
{
    try
    {
        CTestInvoker invoker(Pool(), nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "CETLInvoker::CETLInvoker: Null translator.");
    }
}

// The range is half open: one log from counter 7 gives first 7 and next 8, and next minus first is
// the number of logs.
TEST_F(ETLInvokerTest, OneLogGivesARangeOfOne)
{
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('_log_seq_CSN', '7')");
    auto invoker = Invoker();
    auto recorder = AddRecorder(*invoker);
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    EXPECT_TRUE(batch.RunOn(*invoker));
    ASSERT_EQ(recorder->ranges.size(), 1u);
    EXPECT_EQ(recorder->ranges[0].first, 7);
    EXPECT_EQ(recorder->ranges[0].next, 8);
}

// The threat is stored by an earlier run as csn 1, before its scan exists. The scan gets csn 2,
// and its run goes back to the stored threat row and sets csn_scan to 2.
TEST_F(ETLInvokerTest, ScanRunLinksTheEarlierThreatOfItsScan)
{
    Batch threat;
    threat.Add(MakeLogItem(kThreat, 1, 1, -1, 71));
    EXPECT_TRUE(threat.RunOn(*Invoker()));
    Batch scan;
    scan.Add(MakeLogItem(kScan, 1, 2, -1, 71));
    EXPECT_TRUE(scan.RunOn(*Invoker()));

    EXPECT_EQ(
        Query("SELECT GROUP_CONCAT(CONCAT(csn, ':', IFNULL(csn_scan, 'null'))) FROM fact_fe_threat_event"),
        "1:2");
}

// Two logs from sources 71 and 72 give one change row with a count of 2, not two rows. The
// THREATSMUTE run shares the same status object and must add nothing, so "13:2" stays the only
// entry.
TEST_F(ETLInvokerTest, FunctionalityStatusRunRecordsOneTableChangeOfItsSources)
{
    auto status = std::make_shared<TableChanges::TableChangesStatus>();
    Batch batch;
    batch.Add(MakeLogItem(kFunctionalityComputer, 1, 1, 1, 71));
    batch.Add(MakeLogItem(kFunctionalityComputer, 2, 2, 1, 72));
    EXPECT_TRUE(batch.RunOn(*Invoker(false, status)));
    Batch other;
    other.Add(MakeLogItem(kThreatsMute, 3, 3, -1, 71));
    EXPECT_TRUE(other.RunOn(*Invoker(false, status)));

    EXPECT_EQ(Query("SELECT GROUP_CONCAT(CONCAT(log_type, ':', objects_count)) FROM tbl_changes"), "13:2");
    const auto changes = status->NewestChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.begin()->second.logType, kFunctionalityComputer);
}

// Needs no database, because the statement depends only on the dialect. The read must lock the row
// until the transaction ends, or two runs could read the same counter and give out the same
// numbers. MySQL does this with FOR UPDATE, SQL Server with UPDLOCK and HOLDLOCK.
TEST(ETLInvokerStatementsTest, CounterIsReadWithALockingReadInBothDialects)
{
    EXPECT_STREQ(
        CETLInvoker::ReadLogSequenceStatement(DatabaseType::MySQL),
        "SELECT tbl_key_value_pairs.pair_value FROM tbl_key_value_pairs WHERE tbl_key_value_pairs.pair_key "
        "= :p1<char[128]> FOR UPDATE;");
    EXPECT_STREQ(
        CETLInvoker::ReadLogSequenceStatement(DatabaseType::MSSQL),
        "SELECT dbo.tbl_key_value_pairs.pair_value FROM dbo.tbl_key_value_pairs WITH (UPDLOCK, HOLDLOCK) "
        "WHERE dbo.tbl_key_value_pairs.pair_key = :p1<char[128]>;");
}

// Callbacks.

TEST_F(ETLInvokerTest, CallbacksAskTheServerIdentityOncePerInvoker)
{
    // The true is what IsRecoveringFromBackup reports to the plug-in below.
    auto invoker = Invoker(true);
    std::vector<ServerIdentity> seen;
    auto first = AddRecorder(*invoker);
    first->onProcess = [&](bool&, ETLPlugin::IProcessCallbacks& callbacks)
    {
        seen.push_back(callbacks.GetServerUuid());
        EXPECT_EQ(callbacks.GetDatabaseType(), DatabaseType::MySQL);
        EXPECT_TRUE(callbacks.IsRecoveringFromBackup());
        EXPECT_EQ(callbacks.GetConnectionPool(), Pool());
        EXPECT_EQ(callbacks.GetLogger()->name(), invoker->GetLogger()->name());
    };
    // The second request comes from another plug-in and through the other kind of callbacks, so
    // the test covers an identity shared across both.
    AddRecorder(*invoker)->onTransactionStarted = [&](ETLPlugin::ITransactionCallbacks& callbacks, Items&)
    { seen.push_back(callbacks.GetServerUuid()); };
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    EXPECT_TRUE(batch.RunOn(*invoker));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, 7);
    EXPECT_EQ(seen[1].uuid, "00000000-0000-0000-7000-000000000001");
    // Two requests led to one lookup, because the invoker keeps the answer. A new invoker starts
    // without it and has to ask once itself.
    EXPECT_EQ(invoker->serverLookups, 1);
    auto next = Invoker();
    next->GetServerIdentity();
    EXPECT_EQ(next->serverLookups, 1);
}

TEST_F(ETLInvokerTest, WhatAPluginWritesBeforeTheCommitIsCommittedWithThePlan)
{
    Execute("CREATE TABLE plugin_rows (csn BIGINT NOT NULL) ENGINE=InnoDB");
    auto invoker = Invoker();
    AddRecorder(*invoker)->beforeCommit = [&](ETLPlugin::ITransactionCallbacks& callbacks)
    {
        // The select finds the plan's row before it is committed because it runs on the plan's own
        // transaction. This also shows that the event comes after the plan's inserts.
        ExecuteOn(callbacks.GetTransaction(),
                  "INSERT INTO plugin_rows SELECT MAX(csn) FROM tblf_threatsmute_event");
    };
    Batch batch;
    batch.Add(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    EXPECT_TRUE(batch.RunOn(*invoker));
    EXPECT_EQ(Query("SELECT GROUP_CONCAT(csn) FROM plugin_rows"), "1");
}

// The return value of the work decides: true commits row 1, false drops row 2 without an error.
TEST_F(ETLInvokerTest, RunInTransactionCommitsOnlyWhenTheWorkSaysSo)
{
    Execute("CREATE TABLE plugin_rows (csn BIGINT NOT NULL) ENGINE=InnoDB");
    auto invoker = Invoker();
    CETLInvoker::ProcessCallbacksImpl callbacks(invoker.get());
    callbacks.RunInTransaction("kept",
                               [this](ETLPlugin::ITransactionCallbacks& inside)
                               {
                                   ExecuteOn(inside.GetTransaction(), "INSERT INTO plugin_rows VALUES (1)");
                                   return true;
                               });
    callbacks.RunInTransaction("dropped",
                               [this](ETLPlugin::ITransactionCallbacks& inside)
                               {
                                   ExecuteOn(inside.GetTransaction(), "INSERT INTO plugin_rows VALUES (2)");
                                   return false;
                               });
    EXPECT_EQ(Query("SELECT GROUP_CONCAT(csn) FROM plugin_rows"), "1");
}

TEST_F(ETLInvokerTest, RunInTransactionRepeatsTheWorkAfterDeadlocks)
{
    Execute("CREATE TABLE plugin_rows (csn BIGINT NOT NULL) ENGINE=InnoDB");
    Execute(
        "CREATE TRIGGER plugin_rows_deadlock BEFORE INSERT ON plugin_rows FOR EACH ROW SIGNAL SQLSTATE "
        "'40001' "
        "SET MYSQL_ERRNO = 1213");
    OnRetryWait(
        [this]
        {
            // Dropping the trigger only at the second wait makes two attempts fail, so the work
            // runs three times.
            if (RetryWaits() == 2)
                Execute("DROP TRIGGER plugin_rows_deadlock");
        });
    auto invoker = Invoker();
    CETLInvoker::ProcessCallbacksImpl callbacks(invoker.get());
    int runs = 0;
    testing::internal::CaptureStdout();
    callbacks.RunInTransaction("repeated",
                               [&](ETLPlugin::ITransactionCallbacks& inside)
                               {
                                   // Variables outside the transaction are not rolled back, so the
                                   // count goes on through the repeats. The inserted value tells
                                   // which attempt was kept: 3, with nothing left of 1 and 2.
                                   ++runs;
                                   ExecuteOn(inside.GetTransaction(),
                                             "INSERT INTO plugin_rows VALUES (" + std::to_string(runs) + ")");
                                   return true;
                               });
    // The captured retry notices are thrown away; capturing only keeps them out of the test's
    // output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(Query("SELECT GROUP_CONCAT(csn) FROM plugin_rows"), "3");
}

TEST_F(ETLInvokerTest, WrittenLogsRunThroughTheirPlanWithTheTransactionEventsOnly)
{
    auto invoker = Invoker();
    AddRecorder(*invoker);
    CETLInvoker::ProcessCallbacksImpl callbacks(invoker.get());
    Items none;
    // COMPUTER_CONNECTED_EVENT has no plan, so this call would throw if the plan were looked up.
    // An empty list returns before that, with no event and no log line.
    callbacks.WriteLogs(static_cast<ETLPlugin::LogType>(kComputerConnected), none);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(Log().Lines().empty());

    Items written;
    written.push_back(MakeLogItem(kThreatsMute, 1, 1, -1, 71));
    written.push_back(MakeLogItem(kThreatsMute, 2, 2, -1, 71));
    callbacks.WriteLogs(static_cast<ETLPlugin::LogType>(kThreatsMute), written);
    // Logs written by a plug-in get numbers and a transaction like others, but the process events
    // are left out. A plug-in that writes logs from OnProcessETLDataOne is therefore not called
    // again for them through that event.
    EXPECT_THAT(journal, ElementsAre("OnTransactionStarted 129 1 2", "OnTransactionBeforeCommit 129 1 2"));
    EXPECT_EQ(ThreatsMuteRows(), "1:1:71,2:2:71");
    EXPECT_EQ(Counter(), "3");
}

// The error is written to the log and then passed on, so the calling plug-in learns of it too. The
// exact list of lines also shows that no starting line of a plan was written.
TEST_F(ETLInvokerTest, WrittenLogsWithoutAPlanAreLoggedAndThrownOn)
{
    auto invoker = Invoker();
    CETLInvoker::ProcessCallbacksImpl callbacks(invoker.get());
    Items written;
    written.push_back(MakeLogItem(kComputerConnected, 1, 1, -1, 71));
    EXPECT_THROW(callbacks.WriteLogs(static_cast<ETLPlugin::LogType>(kComputerConnected), written),
                 std::runtime_error);
    EXPECT_THAT(
        Log().Lines(),
        ElementsAre("CETLInvoker::CPlugin::WriteLogs: Failed for logtype COMPUTER_CONNECTED_EVENT. "
                    "EtlPlanManager::GetPlan: Cannot find plan for logtype: COMPUTER_CONNECTED_EVENT."));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
