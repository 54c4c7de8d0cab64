// The threat plans on MariaDB: a THREAT_EVENT log with its four dimensions,
// its fact row and its front-end row; the HIPS plan's front-end clean-up;
// the two mute plans on stored detections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/plans/tests/PlanDatabase.h"
#include "database/etl/testing/LogValues.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using Brix::Testing::ScannedSymbol;
using ETLUtils::CETLInternalLogItem;

constexpr std::int32_t kThreatEvent = 93;
constexpr std::int32_t kHips = 102;
constexpr std::int32_t kThreatsMute2 = 163;
constexpr std::int32_t kThreatsMuteGroup = 223;
constexpr std::int32_t kFilteredWebsites = 222;
// Hours from 1970-01-01 00:00 to 2026-05-01 10:20:30, the test logs' time.
constexpr long long kHourOfTheLogs = 493786;

// Expected values are texts in which | parts the columns and ; parts the rows, so 401|1;402|0
// stands for two rows of two columns each. The helpers below read the tables that the threat and
// mute tests compare before and after a plan run.
class ThreatPlansTest : public ::testing::Test, protected Testing::CPlanDatabase
{
protected:
    // A THREAT_EVENT detection from the computer, unresolved.
    static CETLInternalLogItem Detection(int number, std::int32_t source, std::int64_t csn)
    {
        auto log = Log(kThreatEvent, number, source, -1, csn);
        // Set explicitly, so that a new detection starts with count_of_resolved 0 and
        // count_of_unresolved 1, the state from which the mute tests count.
        log.data->SetBool(ScannedSymbol(kThreatEvent, "Resolved"), false);
        return log;
    }

    // The csns are pasted into the IN list as they are, so the text must be a comma-separated list
    // with at least one number. The sort by csn keeps the compared text stable.
    std::string Detections(const std::string& csns)
    {
        return Rows("SELECT csn, Resolved FROM tblf_threat_event WHERE csn IN (" + csns + ") ORDER BY csn");
    }
    // Reads the front-end rows of the same csns. They are separate rows from the detections, and
    // the group test shows that the two can differ for one csn.
    std::string FrontEndCounts(const std::string& csns)
    {
        return Rows(
            "SELECT csn, count_of_resolved, count_of_unresolved FROM fact_fe_threat_event WHERE csn IN (" +
            csns + ") ORDER BY csn");
    }
    // Reads the stored aggregate of one computer and counts nothing itself. The mute tests insert
    // the computer's row first, because otherwise there would be no row to read or update.
    long long UnmutedThreats(std::int32_t computer)
    {
        return Scalar("SELECT count_of_unmuted_threats FROM tbl_computers_aggr WHERE computer_id=" +
                      std::to_string(computer));
    }
};

TEST_F(ThreatPlansTest, AThreatLogCreatesItsDimensionsFactAndFrontEndRows)
{
    const std::vector<std::string> dimensions = {"tbld_processname", "tbld_threat_event_engineversion",
                                                 "tbld_threatname", "tbld_username"};
    // The keys are predicted as MAX(skey) + 1 per table. They must be read before the run, which
    // raises the maxima. Positions follow the table list: 0 process name, 1 engine version, 2
    // threat name, 3 user name.
    std::vector<long long> next;
    for (const auto& table : dimensions)
        next.push_back(Scalar("SELECT MAX(skey) FROM " + table) + 1);
    // Joined in the order in which the queries below select the four keys, so the same text serves
    // for the dimension rows and for the fact row.
    const std::string keys = std::to_string(next[0]) + "|" + std::to_string(next[1]) + "|" +
                             std::to_string(next[2]) + "|" + std::to_string(next[3]);

    auto log = Log(kThreatEvent, 1, 71, -1, 201);
    // One flag is true and the other false, so a mix-up of the counters shows: the front-end row
    // must read 1|0 for resolved and 0|1 for handled.
    log.data->SetBool(ScannedSymbol(kThreatEvent, "Resolved"), true);
    log.data->SetBool(ScannedSymbol(kThreatEvent, "ThreatHandled"), false);
    RunPlan(kThreatEvent, {log});

    // A scalar subquery fails when it finds more than one row. DISTINCT allows a value to be
    // stored in several rows under one key, but still fails if those rows have different keys.
    EXPECT_EQ(
        Rows("SELECT (SELECT DISTINCT skey FROM tbld_processname WHERE ProcessName='ProcessName 1'), "
             "(SELECT skey FROM tbld_threat_event_engineversion WHERE EngineVersion='EngineVersion 1'), "
             "(SELECT DISTINCT skey FROM tbld_threatname WHERE ThreatName='ThreatName 1'), "
             "(SELECT DISTINCT skey FROM tbld_username WHERE UserName='UserName 1')"),
        keys);
    // The fact row must hold the same four keys. Its reference_csn is its own csn, so a new
    // detection starts as a group of its own.
    EXPECT_EQ(
        Rows("SELECT ProcessName_skey, EngineVersion_skey, ThreatName_skey, UserName_skey, reference_csn "
             "FROM tblf_threat_event WHERE csn=201"),
        keys + "|201");
    EXPECT_EQ(Rows("SELECT product, hour1, count_of_resolved, count_of_unresolved, count_of_handled, "
                   "count_of_unhandled, process_name_sk, user_sk, group_count FROM fact_fe_threat_event "
                   "WHERE csn=201"),
              "25769803781|" + std::to_string(kHourOfTheLogs) + "|1|0|0|1|" + std::to_string(next[0]) + "|" +
                  std::to_string(next[3]) + "|1");

    // The same process name again: its key is reused, the other values get
    // the keys after them.
    auto resent = Log(kThreatEvent, 2, 71, -1, 202);
    // Log number 2 would bring a second value for each dimension. Only the process name is set
    // back to the first one, so three dimensions grow and one does not.
    resent.data->SetString(ScannedSymbol(kThreatEvent, "ProcessName"), "ProcessName 1");
    RunPlan(kThreatEvent, {resent});
    // After both runs there is still just one process key from the predicted one upwards.
    EXPECT_EQ(
        Scalar("SELECT COUNT(DISTINCT skey) FROM tbld_processname WHERE skey>=" + std::to_string(next[0])),
        1);
    // If the predicted keys were 5, 6, 7 and 8, this row must hold 5, 7, 8 and 9.
    EXPECT_EQ(Rows("SELECT ProcessName_skey, EngineVersion_skey, ThreatName_skey, UserName_skey FROM "
                   "tblf_threat_event WHERE csn=202"),
              std::to_string(next[0]) + "|" + std::to_string(next[1] + 1) + "|" +
                  std::to_string(next[2] + 1) + "|" + std::to_string(next[3] + 1));
}

// Dimension imprints outlive a run: after a run whose transaction was rolled
// back they are emptied, since they name the dimension rows it inserted.
// Left as they are, later runs of the same values trust keys of rows that do
// not exist, and a dimension insert fails on a duplicate key.
TEST_F(ThreatPlansTest, ImprintsEmptiedAfterARollbackKeepTheNextKeysFree)
{
    auto& options = runOptions;
    // The manager is made here and handed to the runs through the shared options, so what the
    // first run leaves in it is seen by the next ones.
    options.imprints = std::make_shared<CMemoryTableImprintManager>();
    options.dimensionImprints = true;
    RunPlan(kThreatEvent, {Log(kThreatEvent, 1, 71, 1, 101), Log(kThreatEvent, 2, 72, 1, 102)});
    RunPlan(kThreatEvent, {Log(kThreatEvent, 3, 71, 2, 103), Log(kThreatEvent, 1, 73, 1, 104)});
    // Makes sure that the runs really filled the imprint. With an empty one, the clearing below
    // would prove nothing.
    ASSERT_EQ(options.imprints->Find("tbld_processname")->PairCount(), 4U);
    connection.rollback();
    options.imprints->Clear();

    // Another plan, but one that uses the same tbld_processname. ProcessName 1 and 2 occurred
    // before the rollback too, so keys left over from then would be picked up here.
    RunPlan(kFilteredWebsites,
            {Log(kFilteredWebsites, 1, 71, -1, 701), Log(kFilteredWebsites, 2, 71, -1, 702)});
    RunPlan(kFilteredWebsites,
            {Log(kFilteredWebsites, 3, 71, -1, 703), Log(kFilteredWebsites, 1, 71, -1, 704)});
    // The inner join drops a fact row whose key has no dimension row, so a stale key would show as
    // a missing csn. 701 and 704 share one name although they come from different runs.
    EXPECT_EQ(
        Rows("SELECT F.csn, D.ProcessName FROM tblf_filteredwebsites_event F JOIN tbld_processname D ON "
             "F.ProcessName_skey=D.skey AND D.langbits=2 ORDER BY F.csn"),
        "701|ProcessName 1;702|ProcessName 2;703|ProcessName 3;704|ProcessName 1");
}

TEST_F(ThreatPlansTest, HipsFrontEndRowsStayOnlyForSeverityThree)
{
    std::vector<CETLInternalLogItem> logs;
    for (int severity = 1; severity <= 3; ++severity)
    {
        // The csn is 300 plus the severity, so the csn in a result row tells which severity it
        // came from.
        logs.push_back(Log(kHips, severity, 71, -1, 300 + severity));
        logs.back().data->SetInt64(ScannedSymbol(kHips, "Severity"), severity);
    }
    RunPlan(kHips, logs);
    EXPECT_EQ(Rows("SELECT csn, Severity, reference_csn FROM tblf_hipsagregated_event ORDER BY csn"),
              "301|1|301;302|2|302;303|3|303");
    // The event table keeps all three logs, while here only 303 is left. The range covers the
    // other two csns, so a row that escaped the clean-up would break the comparison.
    EXPECT_EQ(Rows("SELECT csn, severity, product FROM fact_fe_threat_event WHERE csn BETWEEN 301 AND 303"),
              "303|3|25769803792");
}

TEST_F(ThreatPlansTest, MutingSingleRecordsMovesTheirParentsCounts)
{
    Exec("INSERT INTO tbl_computers_aggr (computer_id) VALUES (71)");
    RunPlan(kThreatEvent, {Detection(1, 71, 401), Detection(2, 71, 402)});
    // Both detections must start as unresolved, or the moves checked below would mean nothing.
    ASSERT_EQ(FrontEndCounts("401,402"), "401|0|1;402|0|1");

    RunPlan(kThreatsMute2, {MuteLog(kThreatsMute2, 401, true, 410)});
    EXPECT_EQ(Detections("401,402"), "401|1;402|0");
    EXPECT_EQ(FrontEndCounts("401,402"), "401|1|0;402|0|1");
    // Two unresolved detections less the muted one leave 1.
    EXPECT_EQ(UnmutedThreats(71), 1);

    // A record that already has the flag moves no count.
    RunPlan(kThreatsMute2, {MuteLog(kThreatsMute2, 401, true, 411)});
    // A plan that added blindly would give 401 the counts 2 and -1 here.
    EXPECT_EQ(FrontEndCounts("401,402"), "401|1|0;402|0|1");

    // One batch moves counts both ways: 401 goes back to unresolved and 402 becomes resolved, so
    // the computer's total stays 1.
    RunPlan(kThreatsMute2, {MuteLog(kThreatsMute2, 401, false, 412), MuteLog(kThreatsMute2, 402, true, 413)});
    EXPECT_EQ(Detections("401,402"), "401|0;402|1");
    EXPECT_EQ(FrontEndCounts("401,402"), "401|0|1;402|1|0");
    EXPECT_EQ(UnmutedThreats(71), 1);
}

TEST_F(ThreatPlansTest, MutingAGroupResolvesEveryRecordThatReferencesIt)
{
    Exec("INSERT INTO tbl_computers_aggr (computer_id) VALUES (71), (72)");
    RunPlan(kThreatEvent, {Detection(1, 71, 501), Detection(2, 71, 502), Detection(3, 72, 503)});
    // 502 belongs to 501's group; 503 is a group of its own.
    Exec("UPDATE tblf_threat_event SET reference_csn=501 WHERE csn=502");

    RunPlan(kThreatsMuteGroup, {MuteLog(kThreatsMuteGroup, 501, true, 510)});
    // The mute log names 501 only. 502 follows because its reference_csn is 501, and 503 refers to
    // itself.
    EXPECT_EQ(Detections("501,502,503"), "501|1;502|1;503|0");
    // Only the front-end row of 501 moves. 502 keeps 0|1 although its detection is now resolved.
    EXPECT_EQ(FrontEndCounts("501,502,503"), "501|1|0;502|0|1;503|0|1");
    // The 1 agrees with 502's front-end row, not with the event table, where both detections of
    // computer 71 are resolved.
    EXPECT_EQ(UnmutedThreats(71), 1);
    // Stays 0 although 503 is unresolved, so muting a group of computer 71 does not recount
    // computer 72.
    EXPECT_EQ(UnmutedThreats(72), 0);

    RunPlan(kThreatsMuteGroup, {MuteLog(kThreatsMuteGroup, 501, false, 511)});
    EXPECT_EQ(Detections("501,502,503"), "501|0;502|0;503|0");
    EXPECT_EQ(FrontEndCounts("501,502,503"), "501|0|1;502|0|1;503|0|1");
    // The front-end rows of 501 and 502 are both unresolved again, which gives 2.
    EXPECT_EQ(UnmutedThreats(71), 2);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
