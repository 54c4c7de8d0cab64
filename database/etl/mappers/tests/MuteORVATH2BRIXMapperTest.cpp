/*
 * Checks how mute decisions are resolved, loaded and deleted on a MySQL database, together with
 * two lookups that collect detection identifiers and mute information for threats. A decision
 * names a detection, and the CSN of the matching threat may still be missing; the mapper fills it
 * in, loads decisions and threat facts above a given CSN, and deletes the processed decisions. The
 * tests share one database and start with four emptied tables and an empty log, so they can
 * compare whole tables and count log lines. Session counters show how many statements a call has
 * run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "database/etl/mappers/MuteORVATH2BRIXMapper.h"
#include "database/etl/mappers/ThreatMuteLookups.h"
#include "database/etl/mappers/testing/InstalledDatabase.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CsnDetectionPair;
using Brix::Common::Database::CsnRange;
using Brix::Common::Database::MuteInfoRow;
using Brix::Common::Database::MuteLogRow;
using Brix::Common::Database::MuteRequestItem;
using Brix::Common::Database::ThreatFactRow;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CMuteORVATH2BRIXMapper;
using testing::ThrowsMessage;

// One database serves the whole suite, while each test gets a new fixture object and with it a new
// mapper. The initialiser of m_mapper can use s_database because GoogleTest runs SetUpTestSuite
// before it constructs the first fixture.
class MuteORVATH2BRIXMapperTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_database = new CInstalledDatabase("brixmute"); }
    static void TearDownTestSuite() { delete s_database; }

    void SetUp() override
    {
        // Left-over rows would change the last CSNs and the row counts of the next test. Temporary
        // tables of a session are not touched here.
        for (const char* table : {"tblf_threatsmuteorvathtobrix_event", "tblf_threat_event",
                                  "tblf_firewallagregated_event", "fact_fe_threat_event"})
            s_database->Execute(std::string("DELETE FROM ") + table);
        // Cleared last, so that Logged counts only what the test itself causes.
        DatabaseLog()->Clear();
    }

    /// A decision; "NULL" leaves a column empty.
    static void Decision(long long csn, const std::string& detection, const std::string& threatCsn,
                         const std::string& user = "NULL")
    {
        // The arguments go into the SQL as they are, so a caller passes U(1), the word NULL or a
        // quoted text. Muted is 1 and the product 7, which the loading test expects.
        s_database->Execute(
            "INSERT INTO tblf_threatsmuteorvathtobrix_event (CSN, DetectionEventID, ThreatCSN, Muted, "
            "LogId_Product, UserUuid) VALUES (" +
            std::to_string(csn) + ", " + detection + ", " + threatCsn + ", 1, 7, " + user + ")");
    }
    static std::string ThreatCsns()
    {
        // IFNULL gives an open ThreatCSN a visible text, and the fixed order makes the result
        // comparable as one string, such as 50|NULL;101|902.
        return s_database->Rows(
            "SELECT CSN, IFNULL(ThreatCSN, 'NULL') FROM tblf_threatsmuteorvathtobrix_event ORDER BY CSN");
    }
    // Looks for a part of the line, so that a changing duration can be left out of the expected
    // text.
    static int Logged(const std::string& text)
    {
        const auto lines = DatabaseLog()->Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& line)
                                              { return line.find(text) != std::string::npos; }));
    }
    static std::string U(int n) { return CInstalledDatabase::U(n); }

    static CInstalledDatabase* s_database;
    CMuteORVATH2BRIXMapper m_mapper{DatabaseType::MySQL, s_database->Pool()};
};
CInstalledDatabase* MuteORVATH2BRIXMapperTest::s_database = nullptr;

TEST_F(MuteORVATH2BRIXMapperTest, ThreatCsnsAreFilledInTheRangeAndOnlyWhereMissing)
{
    // Detections 1 to 4 are threats 901 to 904; detection 5 is a firewall event.
    for (int d = 1; d <= 4; ++d)
        s_database->Execute("INSERT INTO tblf_threat_event (CSN, DetectionEventID) VALUES (" +
                            std::to_string(900 + d) + ", " + U(d) + ")");
    // Detection 5 is missing from the threat table, so decision 160 stays open for log type 93 and
    // is resolved only with log type 88.
    s_database->Execute("INSERT INTO tblf_firewallagregated_event (CSN, DetectionEventID) VALUES (905, " +
                        U(5) + ")");
    Decision(50, U(1), "NULL");
    Decision(101, U(2), "NULL");
    Decision(200, U(3), "NULL");
    Decision(201, U(4), "NULL");
    Decision(150, U(1), "77");
    Decision(160, U(5), "NULL");

    // The lower limit is exclusive and the upper one inclusive: 101 and 200 are filled, 50 and 201
    // are not. Decision 150 lies in the range but keeps its 77, although detection 1 is threat
    // 901.
    m_mapper.UpdateThreatMuteFromThreat({100, 200}, 93);
    EXPECT_EQ(ThreatCsns(), "50|NULL;101|902;150|77;160|NULL;200|903;201|NULL");
    EXPECT_EQ(
        Logged("Relationship DetectionEventID vs. CSN was updated  in range [100,200). Number of updated "
               "rows: 2. Duration: "),
        1);
    EXPECT_EQ(
        Logged("Update statement: update tblf_threatsmuteorvathtobrix_event L join tblf_threat_event F on "
               "L.DetectionEventID=F.DetectionEventID set L.ThreatCSN = F.CSN where L.ThreatCSN IS NULL AND "
               "L.CSN > 100 AND L.CSN <= 200"),
        1);

    // With -1 for both limits the range is open, so 50 and 201 are filled as well.
    m_mapper.UpdateThreatMuteFromThreat({-1, -1}, 93);
    EXPECT_EQ(ThreatCsns(), "50|901;101|902;150|77;160|NULL;200|903;201|904");
    // Log type 88 takes the CSN from the firewall table. The rows resolved before keep their
    // values.
    m_mapper.UpdateThreatMuteFromThreat({-1, -1}, 88);
    EXPECT_EQ(ThreatCsns(), "50|901;101|902;150|77;160|905;200|903;201|904");

    // A log type without a table of detections is an error and not an update of zero rows.
    EXPECT_THAT(
        [&] {
            m_mapper.UpdateThreatMuteFromThreat({-1, -1}, 206);
        },
        ThrowsMessage<std::runtime_error>(
            "CMuteORVATH2BRIXMapper::UpdateThreatMuteFromThreat: log type 206 has no detection table"));
}

TEST_F(MuteORVATH2BRIXMapperTest, DecisionsLoadInTheRangeWithTheirNullsAndEmptyValues)
{
    Decision(10, U(1), "NULL", U(9));
    Decision(11, U(2), "33");
    Decision(12, "''", "34");
    s_database->Execute(
        "INSERT INTO tblf_threatsmuteorvathtobrix_event (CSN, DetectionEventID, ThreatCSN, Muted, "
        "LogId_Product, "
        "UserUuid) VALUES (13, NULL, 35, 0, NULL, NULL)");
    Decision(14, U(3), "36");

    std::vector<MuteLogRow> rows;
    // The argument works both ways: it goes in as the highest CSN to load and comes back as the
    // last one loaded. Here 13 keeps decision 14 out, and the lower limit -1 lies below the stored
    // CSNs.
    std::int64_t upper = 13;
    m_mapper.LoadFromMuteTable(rows, -1, upper);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(upper, 13);
    EXPECT_EQ(rows[0].csn, 10);
    // -1 stands for a ThreatCSN that is NULL.
    EXPECT_EQ(rows[0].threatCsn, -1);
    EXPECT_EQ(boost::uuids::to_string(rows[0].userUuid), "00000000-0000-0000-0000-000000000009");
    EXPECT_EQ(boost::uuids::to_string(rows[0].detectionEventId), "00000000-0000-0000-0000-000000000001");
    EXPECT_TRUE(rows[0].muted);
    EXPECT_EQ(rows[0].product, 7);
    EXPECT_EQ(rows[1].threatCsn, 33);
    EXPECT_TRUE(rows[1].userUuid.is_nil());
    // An empty or missing detection identifier loads as nil and unresolved.
    EXPECT_TRUE(rows[2].detectionEventId.is_nil());
    // The stored 34, and the 35 of the next row, are not passed on when there is no detection
    // identifier.
    EXPECT_EQ(rows[2].threatCsn, -1);
    EXPECT_TRUE(rows[3].detectionEventId.is_nil());
    EXPECT_EQ(rows[3].threatCsn, -1);
    EXPECT_FALSE(rows[3].muted);
    EXPECT_EQ(rows[3].product, 0);

    // The lower limit is exclusive, so nothing lies between 13 and 13: the list keeps its four
    // rows and the limit its value.
    m_mapper.LoadFromMuteTable(rows, 13, upper);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(upper, 13);
    // A limit beyond the last row comes back as the CSN that was reached, 14. The new row is
    // appended to the four already in the list.
    std::int64_t open = 100;
    m_mapper.LoadFromMuteTable(rows, 13, open);
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(open, 14);
}

TEST_F(MuteORVATH2BRIXMapperTest, LastCsnsAndThreatFactsFromTheirPositions)
{
    // Empty tables give 0.
    EXPECT_EQ(m_mapper.GetLastMuteCSN(), 0);
    EXPECT_EQ(m_mapper.GetLastThreatCSN(), 0);
    std::vector<MuteLogRow> decisions;
    // Without a row to load, the limit comes back as it went in.
    std::int64_t upper = 0;
    m_mapper.LoadFromMuteTable(decisions, 500, upper);
    EXPECT_TRUE(decisions.empty());
    EXPECT_EQ(upper, 0);

    // The CSNs go in as 5, 6, 4, so the last CSN cannot be taken from the order of insertion
    // alone. The product is 6 * 2^32 + 5; cut to 32 bits it would read back as 5.
    s_database->Execute("INSERT INTO fact_fe_threat_event (csn, detection_event_id, product) VALUES (5, " +
                        U(1) + ", 25769803781), (6, NULL, NULL), (4, " + U(2) + ", 1)");
    Decision(8, U(1), "NULL");
    EXPECT_EQ(m_mapper.GetLastThreatCSN(), 6);
    EXPECT_EQ(m_mapper.GetLastMuteCSN(), 8);
    // One line comes from the call on the empty table and one from the call above.
    EXPECT_EQ(Logged("Resolving threats ORVATH->BRIX: GetLastCSN() from table fact_fe_threat_event takes "),
              2);

    std::vector<ThreatFactRow> facts;
    // A start value that no row has, so the 6 below must come from the call.
    std::int64_t last = -7;
    // The position is exclusive: fact 4 is left out, and 5 and 6 are loaded. The NULL columns of
    // fact 6 become 0 and a nil identifier.
    m_mapper.LoadFromThreatTable(facts, 4, last);
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(last, 6);
    EXPECT_EQ(facts[0].csn, 5);
    EXPECT_EQ(facts[0].product, 25769803781);
    EXPECT_EQ(boost::uuids::to_string(facts[0].detectionEventId), "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(facts[1].product, 0);
    EXPECT_TRUE(facts[1].detectionEventId.is_nil());
    // Nothing lies above 6, so the call neither clears the list nor moves the last CSN.
    m_mapper.LoadFromThreatTable(facts, 6, last);
    EXPECT_EQ(facts.size(), 2u);
    EXPECT_EQ(last, 6);
}

TEST_F(MuteORVATH2BRIXMapperTest, DeletionsByValueListOrThroughTheSessionTable)
{
    // Inserts the CSNs 1 to count with one statement, such as VALUES (1),(2),(3). The count must
    // be at least 1, because an empty value list is not valid SQL.
    const auto fill = [](int count)
    {
        std::string values;
        for (int csn = 1; csn <= count; ++csn)
            values += (csn > 1 ? "," : "") + std::string("(") + std::to_string(csn) + ")";
        s_database->Execute("INSERT INTO tblf_threatsmuteorvathtobrix_event (CSN) VALUES " + values);
    };
    // Counts down from count to 1, so a logged range that starts with 1 cannot come from simply
    // taking the first element as the lower end.
    const auto csns = [](int count)
    {
        std::vector<std::int64_t> list(static_cast<std::size_t>(count));
        std::iota(list.begin(), list.end(), 1);
        std::reverse(list.begin(), list.end());
        return list;
    };
    const auto stored = []
    { return s_database->Rows("SELECT COUNT(*) FROM tblf_threatsmuteorvathtobrix_event"); };

    fill(3);
    // An empty list deletes nothing and does not even write a log line.
    m_mapper.DeleteProcessedLogs({});
    EXPECT_EQ(stored(), "3");
    EXPECT_TRUE(DatabaseLog()->Lines().empty());

    // Only the listed CSNs go and 2 stays, although it lies inside the logged range [1,3].
    m_mapper.DeleteProcessedLogs({3, 1});
    EXPECT_EQ(stored(), "1");
    EXPECT_EQ(Logged("DeleteProcessedLogs() takes "), 1);
    EXPECT_EQ(Logged("ms. Loaded #rows: 2. CSN range [1,3]"), 1);

    // The cases lie on both sides of the switch: 199 CSNs still go into the statement as values,
    // while 200 go through the temporary table. The last member is the number of inserts that fill
    // that table.
    const struct
    {
        int count;
        bool temporaryTable;
        long long insertStatements;
    } cases[] = {// 600 rows: the 250-row statement as one array execution of two rows, then 100 rows.
                 {199, false, 0},
                 {200, true, 1},
                 {600, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        s_database->Execute("DELETE FROM tblf_threatsmuteorvathtobrix_event");
        // One row more than the list names, so a deletion that takes too much is noticed.
        fill(c.count + 1);
        DatabaseLog()->Clear();
        // Read after the rows have been stored, so that only the deletion lies between the two
        // readings.
        const auto before = s_database->SessionCounters();
        m_mapper.DeleteProcessedLogs(csns(c.count));
        const auto after = s_database->SessionCounters();
        EXPECT_EQ(s_database->Rows("SELECT CSN FROM tblf_threatsmuteorvathtobrix_event"),
                  std::to_string(c.count + 1));
        EXPECT_EQ(Logged("DeleteProcessedLogs() by TEMP table takes "), c.temporaryTable ? 1 : 0);
        EXPECT_EQ(Logged("Deleted #rows: " + std::to_string(c.count)), c.temporaryTable ? 1 : 0);
        EXPECT_EQ(Logged("Loaded #rows: " + std::to_string(c.count) + ". CSN range [1," +
                         std::to_string(c.count) + "]"),
                  c.temporaryTable ? 0 : 1);
        // MySQL counts a plain delete and a multi-table delete under different names. The sum
        // covers both, and one statement is expected either way.
        EXPECT_EQ(after.at("COM_DELETE") + after.at("COM_DELETE_MULTI") - before.at("COM_DELETE") -
                      before.at("COM_DELETE_MULTI"),
                  1);
        EXPECT_EQ(after.at("COM_INSERT") - before.at("COM_INSERT"), c.insertStatements);
        if (c.temporaryTable)
        {
            // The temporary table outlives the call and can be read only in its own session. The
            // exact count shows that rows of an earlier case do not add up in it.
            EXPECT_EQ(s_database->SessionRows("SELECT COUNT(*) FROM _tmp_tbl_del"), std::to_string(c.count));
        }
    }
}

TEST_F(MuteORVATH2BRIXMapperTest, DetectionEventIdentifiersOfThreatFactsByCsn)
{
    auto& logger = *Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Database);
    s_database->Execute("INSERT INTO fact_fe_threat_event (csn, detection_event_id) VALUES (5, " + U(1) +
                        "), (6, NULL), (8, " + U(2) + ")");
    std::vector<CsnDetectionPair> pairs;
    // CSN 7 is not stored and gives no pair, 6 has no identifier and gives a nil one, and 8 is
    // stored but not requested. Three requests therefore give two pairs.
    Brix::Database::Common::DAL::OdbcOtl::Server::ProcessDetectionEventIDs(
        DatabaseType::MySQL, s_database->Pool(), logger, {7, 6, 5}, pairs);
    ASSERT_EQ(pairs.size(), 2u);
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.csn < b.csn; });
    EXPECT_EQ(pairs[0].csn, 5);
    EXPECT_EQ(boost::uuids::to_string(pairs[0].detectionEventId), "00000000-0000-0000-0000-000000000001");
    EXPECT_TRUE(pairs[1].detectionEventId.is_nil());
    EXPECT_EQ(Logged("ProcessDetectionEventIDs(): loading pairs <CSN,DetectionEventID> takes: "), 1);
    EXPECT_EQ(Logged("Requested #rows: 3. Result #rows: 2"), 1);
    // An empty request leaves the pairs of the call before in the list.
    Brix::Database::Common::DAL::OdbcOtl::Server::ProcessDetectionEventIDs(
        DatabaseType::MySQL, s_database->Pool(), logger, {}, pairs);
    EXPECT_EQ(pairs.size(), 2u);
}

TEST_F(MuteORVATH2BRIXMapperTest, MuteRequestsNameStoredRowsByCsnOrReferenceCsn)
{
    auto& logger = *Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Database);
    // Threat 901 is its own reference; 902 and 903 refer to 901.
    s_database->Execute(
        "INSERT INTO tblf_threat_event (CSN, reference_csn, DetectionEventID) VALUES (901, 901, " + U(1) +
        "), (902, 901, " + U(2) + "), (903, 901, NULL)");
    using Brix::Database::Common::DAL::OdbcOtl::Server::GetInfoForThreatsMuteORVATH;
    // An item holds the user, the mute flag and the CSN. The empty user text of the first item
    // becomes a nil identifier in its row.
    const std::vector<MuteRequestItem> items = {{"", true, 901},
                                                {"00000000-0000-0000-0000-0000000000aa", false, 903}};
    std::vector<MuteInfoRow> rows;
    // With false, the requested CSNs are compared with the CSN of the rows, so two items give two
    // rows. The 42 comes back as their tag.
    GetInfoForThreatsMuteORVATH(DatabaseType::MySQL, s_database->Pool(), logger, items, "tblf_threat_event",
                                false, 42, rows);
    ASSERT_EQ(rows.size(), 2u);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.csn < b.csn; });
    EXPECT_EQ(rows[0].tag, 42);
    EXPECT_TRUE(rows[0].muted);
    EXPECT_TRUE(rows[0].userUuid.is_nil());
    EXPECT_EQ(boost::uuids::to_string(rows[0].detectionEventId), "00000000-0000-0000-0000-000000000001");
    EXPECT_FALSE(rows[1].muted);
    EXPECT_EQ(boost::uuids::to_string(rows[1].userUuid), "00000000-0000-0000-0000-0000000000aa");
    EXPECT_TRUE(rows[1].detectionEventId.is_nil());

    rows.clear();
    // With true, the request is compared with reference_csn, so the one item 901 finds threat 901
    // itself and also 902 and 903.
    GetInfoForThreatsMuteORVATH(DatabaseType::MySQL, s_database->Pool(), logger, {{"", true, 901}},
                                "tblf_threat_event", true, 7, rows);
    EXPECT_EQ(rows.size(), 3u);

    // 250 requests go in as 100, 100 and 50 rows: the 100-row statement as one array execution of two rows.
    std::vector<MuteRequestItem> many;
    // The CSNs 1 to 250 match none of the stored threats, so the result stays empty while the
    // temporary table still receives all requests.
    for (int csn = 1; csn <= 250; ++csn)
        many.push_back({"", false, csn});
    const auto before = s_database->SessionCounters();
    rows.clear();
    GetInfoForThreatsMuteORVATH(DatabaseType::MySQL, s_database->Pool(), logger, many, "tblf_threat_event",
                                false, 1, rows);
    // One execution for the first 200 rows and one for the other 50 make two.
    EXPECT_EQ(s_database->SessionCounters().at("COM_INSERT") - before.at("COM_INSERT"), 2);
    EXPECT_EQ(s_database->SessionRows("SELECT COUNT(*) FROM _tmp_tbl_muteORVATH"), "250");
    EXPECT_TRUE(rows.empty());

    // A table name cannot be a bind variable and has to become part of the statement text. A text
    // that is more than a name is refused with an exception that quotes it.
    EXPECT_THAT(
        [&]
        {
            GetInfoForThreatsMuteORVATH(DatabaseType::MySQL, s_database->Pool(), logger, items,
                                        "tblf_threat_event; DROP TABLE x", false, 1, rows);
        },
        ThrowsMessage<std::runtime_error>(
            "GetInfoForThreatsMuteORVATH: 'tblf_threat_event; DROP TABLE x' is not a table name"));
}

}  // namespace
}  // namespace Brix::Testing
