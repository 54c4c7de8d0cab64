/*
 * Runs the clients mapper against an installed MySQL database and compares what it leaves in
 * tbl_computers_aggr, tbl_removed_objects and the database log. A test seeds tables through its
 * own connection, m_check, calls the mapper inside a work or transaction taken from the pool, and
 * reads the rows back through m_check as one text with | between columns and ; between rows. The
 * two connections share only committed data, so seeds are committed before the call and the
 * mapper's transaction before the read. The last test has no matching server to run on and checks
 * statement texts instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "database/etl/mappers/ETLClientsMapper.h"
#include "database/etl/mappers/testing/InstalledDatabase.h"
#include "database/hierarchy/Computer.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Testing::DatabaseLog;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr std::int32_t kComputer = 11;
constexpr std::int32_t kClientTask = 50;
constexpr std::int32_t kCreated = 1;
constexpr std::int32_t kModified = 2;
constexpr std::int32_t kDeleted = 3;
constexpr std::int32_t kRemovedForGood = 10;

// The device_origin expected for a computer with no current row in
// tblf_deviceinformation_origin_status. It is text because Rows returns text, and the same digits
// stand inside the SQL Server statement checked at the end.
constexpr const char* kDefaultOrigin = "508906757892868453";

// A record of another kind than a computer.
class COtherRecord : public CDatabaseRecord
{
public:
    explicit COtherRecord(std::int32_t objectId) : CDatabaseRecord(kClientTask)
    {
        id = objectId;
        std::fill(uuid.begin(), uuid.end(), 0x50);
        guard = 0;
    }
};

class ETLClientsMapperTest : public ::testing::Test
{
protected:
    // One installed database for the whole suite; every test starts from
    // empty tables.
    static void SetUpTestSuite() { s_db = new Brix::Testing::CInstalledDatabase("brixclients"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    void SetUp() override
    {
        // An empty function replaces the wait between transaction retries, so a retried
        // transaction does not slow the suite. The setting outlives the test object, which is why
        // TearDown puts nullptr back.
        SetTransactionRetryWait([] {});
        // The 0 turns auto-commit off, so a statement on this connection lasts only once commit is
        // called, as Exec does.
        m_check.rlogon(s_db->Cs().c_str(), 0);
        for (const char* table :
             {"tbl_computers", "tbl_computers_aggr", "tbl_removed_objects", "tbl_authentication_device",
              "tbl_authentication_hardware", "tblf_deviceinformation_origin_status",
              "tblf_functionality_problemsdetails_status", "tblf_functionality_products_status",
              "tblf_functionality_computer_status", "tblf_appliedpoliciescount_status",
              "tblf_computercloningtickets_status", "fact_fe_threat_event"})
            m_check.direct_exec((std::string("DELETE FROM ") + table).c_str());
        // Row 0 stays, since 0 is the remote_host_skey of aggregate rows that name no host. The
        // commit inside Exec also makes the deletions of the loop above permanent.
        Exec("DELETE FROM tbld_remote_host WHERE skey <> 0");
        m_mapper = std::make_shared<CETLClientsMapper>(DatabaseType::MySQL, s_db->Pool(), nullptr);
        DatabaseLog()->Clear();
    }
    void TearDown() override
    {
        m_mapper.reset();
        m_check.logoff();
        SetTransactionRetryWait(nullptr);
    }

    // The 16 stored bytes of the uuid whose last bytes hold the number.
    static std::string Uuid(int number)
    {
        // Fills from the last byte backwards, lowest byte first, giving a big-endian number: 258
        // sets byte 15 to 2 and byte 14 to 1. HEX of the column then ends in the number, as 7 does
        // in 00000000000000000000000000000007.
        std::string bytes(16, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[15 - i] = static_cast<char>((number >> (8 * i)) & 0xFF);
        return bytes;
    }
    static std::string U(int number) { return Brix::Testing::CInstalledDatabase::U(number); }

    void Exec(const std::string& sql)
    {
        m_check.direct_exec(sql.c_str());
        m_check.commit();
    }
    std::string Rows(const std::string& sql)
    {
        // Ends the read transaction left open by the previous query. Under MySQL's default
        // repeatable read, its snapshot would otherwise go on hiding rows that the mapper has
        // committed since.
        m_check.commit();
        return Brix::Testing::RowsText(Brix::Testing::ResultRows(m_check, sql));
    }
    // Adds only the source row; the mapper's own table needs AddAggregateRow too. The parent comes
    // before the mute flag here, the reverse of Computer below.
    void AddComputer(int id, int parent = 0, int muted = 0, int removed = 0)
    {
        Exec("INSERT INTO tbl_computers (computer_id, computer_uuid, parent_id, muted, removed) VALUES (" +
             std::to_string(id) + ", " + U(id) + ", " + std::to_string(parent) + ", " +
             std::to_string(muted) + ", " + std::to_string(removed) + ")");
    }
    // Columns and values are spliced into the statement as written, so both must be empty or list
    // the same number of items; text values need their own quotes.
    void AddAggregateRow(int id, const std::string& columns = "", const std::string& values = "")
    {
        Exec("INSERT INTO tbl_computers_aggr (computer_id, computer_uuid" +
             (columns.empty() ? "" : ", " + columns) + ") VALUES (" + std::to_string(id) + ", " + U(id) +
             (values.empty() ? "" : ", " + values) + ")");
    }
    // A current (or history) status row of a status-log table.
    void AddStatus(const std::string& table, int computer, const std::string& columns,
                   const std::string& values, int history = 0)
    {
        // The counter is raised first, so CSNs run from 101 within a test and each row gets its
        // own. With history 1 the row is one the mapper is expected to pass over.
        Exec("INSERT INTO " + table + " (CSN, SourceUuid_id, SourceUuid, DeltaAction, is_history, " +
             columns + ") VALUES (" + std::to_string(++m_csn) + ", " + std::to_string(computer) + ", " +
             U(computer) + ", 1, " + std::to_string(history) + ", " + values + ")");
    }

    // Records the change inside a work of its own and commits it, as the
    // static-object changes mapper does.
    void Change(std::int32_t type, std::int32_t operation, const std::shared_ptr<CDatabaseRecord>& record,
                bool commit = true)
    {
        // With commit false the work goes out of scope uncommitted, and the change must be gone
        // afterwards. The record is handed over by reference and has to live until RegisterChange
        // returns.
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "test change", nullptr, nullptr);
        m_mapper->RegisterChange(work, type, -1, record->GetObjectUuid(), "", operation, 0, 0, *record);
        if (commit)
            work.Commit();
    }
    // Computer(7, 1, 4) is computer 7, muted, in group 4. Its uuid is the one U(7) writes into the
    // tables, so record and rows name the same computer.
    static std::shared_ptr<CDatabaseRecord> Computer(int id, int muted = 0, int parent = 0)
    {
        auto computer = std::make_shared<CComputer>();
        computer->id = id;
        const std::string bytes = Uuid(id);
        std::copy(bytes.begin(), bytes.end(), computer->uuid.begin());
        computer->muted = muted;
        computer->parent_id = parent;
        return computer;
    }

    static int LinesWith(const std::string& text)
    {
        int count = 0;
        for (const auto& line : DatabaseLog()->Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // Runs a routine in a transaction of its own, committed.
    template <class Routine>
    void InTransaction(Routine routine)
    {
        CTransaction transaction(s_db->Pool(), "test step");
        routine(transaction);
        transaction.Commit();
    }

    // FirstIds(50) is 1 to 50. Most of these ids have no computer behind them; the tests vary the
    // list length to see how the mapper restricts its update, and computer 50000 stays outside
    // even the longest list, 10000.
    static std::vector<std::int32_t> FirstIds(int count)
    {
        std::vector<std::int32_t> ids(count);
        std::iota(ids.begin(), ids.end(), 1);
        return ids;
    }

    // Owned by the suite: created before the first test, deleted and set to null after the last.
    // Tests must therefore undo changes that SetUp does not, such as a renamed table.
    static Brix::Testing::CInstalledDatabase* s_db;
    // A session of its own, apart from the pool, so the mapper's session tables cannot be seen
    // through it.
    otl_connect m_check;
    std::shared_ptr<CETLClientsMapper> m_mapper;
    int m_csn = 100;
};

Brix::Testing::CInstalledDatabase* ETLClientsMapperTest::s_db = nullptr;

TEST_F(ETLClientsMapperTest, IsFiledAsTheClientsMapper)
{
    EXPECT_EQ(m_mapper->GetMapperType(), 312);
}

TEST_F(ETLClientsMapperTest, ACreatedComputerGetsItsRowAndLosesOnlyItsUnprocessedTombstone)
{
    // Three of the four tombstones differ from the new computer's in one property each: processed,
    // object type or id. Only 7, 11, 0 matches fully and goes.
    Exec(
        "INSERT INTO tbl_removed_objects (sourceuuid_id, object_type, processed) VALUES (7, 11, 0), (7, 11, "
        "1), "
        "(7, 50, 0), (8, 11, 0)");
    // There is no tbl_computers row 7, so the mute flag 1 and group 4 in the new row can only come
    // from the record.
    Change(kComputer, kCreated, Computer(7, 1, 4));
    EXPECT_EQ(
        Rows("SELECT computer_id, HEX(computer_uuid), computer_muted, group_parent_id, device_origin FROM "
             "tbl_computers_aggr"),
        "7|00000000000000000000000000000007|1|4|" + std::string(kDefaultOrigin));
    EXPECT_EQ(Rows("SELECT sourceuuid_id, object_type, processed FROM tbl_removed_objects ORDER BY 1, 2, 3"),
              "7|11|1;7|50|0;8|11|0");
}

TEST_F(ETLClientsMapperTest, AChangeThatIsRolledBackLeavesNothing)
{
    Change(kComputer, kCreated, Computer(7), false);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_computers_aggr"), "0");
}

TEST_F(ETLClientsMapperTest, ACreatedComputerNeedsAComputerRecord)
{
    EXPECT_THAT([&] { Change(kComputer, kCreated, std::make_shared<COtherRecord>(7)); },
                ThrowsMessage<std::runtime_error>(HasSubstr(
                    "CETLClientsMapper::RegisterChange: Failed to cast databaseRecord to CComputer: ")));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_computers_aggr"), "0");
}

TEST_F(ETLClientsMapperTest, AModifiedComputerTakesGroupAndMuteFromTheComputerTable)
{
    AddComputer(7, 12, 1);
    AddComputer(8, 13, 1);
    AddAggregateRow(7);
    AddAggregateRow(8);
    // The record says group 0 and not muted, while tbl_computers says 12 and 1; the expected 12
    // and 1 show that the record only names the computer. Row 8 differs from its source as well
    // but keeps 0 and 0, being outside the change.
    Change(kComputer, kModified, Computer(7));
    // A computer without a row changes nothing.
    Change(kComputer, kModified, Computer(9));
    EXPECT_EQ(Rows("SELECT computer_id, group_parent_id, computer_muted FROM tbl_computers_aggr ORDER BY 1"),
              "7|12|1;8|0|0");
}

TEST_F(ETLClientsMapperTest, ADeletedComputerLeavesOneUnprocessedTombstone)
{
    AddAggregateRow(7);
    AddAggregateRow(8);
    Change(kComputer, kDeleted, Computer(7));
    EXPECT_EQ(Rows("SELECT computer_id FROM tbl_computers_aggr"), "8");
    EXPECT_EQ(Rows("SELECT sourceuuid_id, object_type, processed FROM tbl_removed_objects"), "7|11|0");
    // The final removal finds the unprocessed tombstone and adds none.
    Change(kComputer, kRemovedForGood, Computer(7));
    EXPECT_EQ(Rows("SELECT sourceuuid_id, object_type, processed FROM tbl_removed_objects"), "7|11|0");
    // Once the cleanup processed it, a new removal is recorded again.
    Exec("UPDATE tbl_removed_objects SET processed = 1");
    // Only an unprocessed tombstone blocks a new one: with the old row at processed 1, this call
    // adds 7, 11, 0 beside it and two rows remain.
    Change(kComputer, kRemovedForGood, Computer(7));
    EXPECT_EQ(
        Rows("SELECT sourceuuid_id, object_type, processed FROM tbl_removed_objects ORDER BY processed"),
        "7|11|0;7|11|1");
}

TEST_F(ETLClientsMapperTest, ClientTaskTombstonesFollowDeletionAndRecreation)
{
    const auto task = std::make_shared<COtherRecord>(21);
    Change(kClientTask, kCreated, task);
    Change(kClientTask, kDeleted, task);
    EXPECT_EQ(Rows("SELECT sourceuuid_id, object_type, processed FROM tbl_removed_objects"), "21|50|0");
    Change(kClientTask, kCreated, task);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_removed_objects WHERE processed = 0"), "0");
    Change(kClientTask, kRemovedForGood, task);
    Change(kClientTask, kRemovedForGood, task);
    EXPECT_EQ(Rows("SELECT sourceuuid_id, object_type, processed FROM tbl_removed_objects"), "21|50|0");

    // A modified client task, and any change of another object type, do nothing.
    AddAggregateRow(21);
    Exec("DELETE FROM tbl_removed_objects");
    Change(kClientTask, kModified, task);
    // Type 1 gets a real CComputer and the id of an existing aggregate row, so a mapper that
    // judged by record class or id instead of object type would delete row 21 here.
    for (const std::int32_t operation : {kCreated, kModified, kDeleted, kRemovedForGood})
        Change(1, operation, Computer(21));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_removed_objects"), "0");
    EXPECT_EQ(Rows("SELECT computer_id FROM tbl_computers_aggr"), "21");
}

TEST_F(ETLClientsMapperTest, ABatchOfModifiedComputersRefreshesThemInOneStatement)
{
    // Groups are 30 plus the id, so each expected value names its source: 34 for 4, 39 for 9.
    // Computer 10 is seeded alike but left out of the first batch and must stay at 0 and 0.
    for (const int id : {4, 9, 10})
    {
        AddComputer(id, 30 + id, 1);
        AddAggregateRow(id);
    }
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "test batch", nullptr, nullptr);
        const auto first = Computer(4);
        const auto second = Computer(9);
        m_mapper->RegisterChanges(work, "", {{5, kModified, *first}, {6, kModified, *second}});
        work.Commit();
    }
    EXPECT_EQ(Rows("SELECT computer_id, group_parent_id, computer_muted FROM tbl_computers_aggr ORDER BY 1"),
              "4|34|1;9|39|1;10|0|0");
    EXPECT_TRUE(
        DatabaseLog()->Contains("ETL Clients: Updating of 2 computer(s) in 'tbl_computers_aggr' took "));

    // A batch with a created computer goes change by change.
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "test batch", nullptr, nullptr);
        const auto modified = Computer(10);
        const auto created = Computer(11, 1, 2);
        // Computer 10 takes 40 and 1 from tbl_computers, while computer 11, which has no row
        // there, takes muted 1 and group 2 from its record.
        m_mapper->RegisterChanges(work, "", {{5, kModified, *modified}, {6, kCreated, *created}});
        work.Commit();
    }
    EXPECT_EQ(Rows("SELECT computer_id, group_parent_id, computer_muted FROM tbl_computers_aggr ORDER BY 1"),
              "4|34|1;9|39|1;10|40|1;11|2|1");

    // The empty batch refreshes every row.
    Exec("UPDATE tbl_computers SET muted = 0");
    DatabaseLog()->Clear();
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "test batch", nullptr, nullptr);
        m_mapper->RegisterChanges(work, "", {});
        work.Commit();
    }
    // Computer 11 is left out of the count because it has no tbl_computers row from which to take
    // the new mute flag. The log still speaks of 0 computers, as it gives the length of the list,
    // not the rows changed.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_computers_aggr WHERE computer_id <> 11 AND computer_muted <> 0"),
              "0");
    EXPECT_TRUE(
        DatabaseLog()->Contains("ETL Clients: Updating of 0 computer(s) in 'tbl_computers_aggr' took "));
}

// The group-and-mute refresh passes 50 to 9,999 identifiers through its
// session table and updates every row for longer lists.
TEST_F(ETLClientsMapperTest, GroupAndMuteRestrictionsByListLength)
{
    for (const int id : {1, 2, 50000})
    {
        AddComputer(id, 5, 1);
        AddAggregateRow(id);
    }
    // The outsider is the group of computer 50000 after the call: 5 when the update had no
    // restriction, 0 when it kept to the list. The two cases that expect no session table come
    // first, so that one left on a pooled connection by another case cannot be counted for them.
    const struct
    {
        int count;
        const char* outsider;
        const char* tableRows;
    } cases[] = {{10000, "5", "none"}, {49, "0", "none"}, {50, "0", "50"}, {9999, "0", "9999"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        Exec("UPDATE tbl_computers_aggr SET group_parent_id = 0");
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "test batch", nullptr, nullptr);
        m_mapper->UpdateGroupAndMute(work, FirstIds(c.count));
        std::string rows = "none";
        try
        {
            // Asks on the work's own connection and before its commit, since a session table is
            // visible to its session only. If the table does not exist the query throws and rows
            // stays at none.
            rows = Brix::Testing::RowsText(Brix::Testing::ResultRows(
                work.GetConnection(), "SELECT COUNT(*) FROM tbl_update_computer_ids"));
        }
        catch (const otl_exception&)
        {
        }
        work.Commit();
        EXPECT_EQ(rows, c.tableRows);
        EXPECT_EQ(Rows("SELECT group_parent_id FROM tbl_computers_aggr ORDER BY computer_id"),
                  std::string("5;5;") + c.outsider);
    }
}

TEST_F(ETLClientsMapperTest, WorstProblemAndProductStateRestrictionsByListLength)
{
    for (const int id : {1, 2, 50000})
    {
        AddComputer(id);
        AddAggregateRow(id);
    }
    // 77 marks a column the call did not touch. Only the list of 10000 reaches computer 50000; the
    // others, on both sides of 50 and at 9999, must leave it at 77 and 77.
    const struct
    {
        int count;
        const char* outsider;
    } cases[] = {{10000, "NULL|25769803787"}, {49, "77|77"}, {50, "77|77"}, {9999, "77|77"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        Exec("UPDATE tbl_computers_aggr SET worst_fn_severity = 77, pomrel_update = 77");
        InTransaction(
            [&](CTransaction& transaction)
            {
                m_mapper->updatedWFPD(transaction, FirstIds(c.count));
                m_mapper->updatedPOMRELU(transaction, FirstIds(c.count));
            });
        EXPECT_EQ(Rows("SELECT IFNULL(worst_fn_severity, 'NULL'), IFNULL(pomrel_update, 'NULL') FROM "
                       "tbl_computers_aggr ORDER BY computer_id"),
                  std::string("NULL|") + "25769803787;NULL|25769803787;" + c.outsider);
    }
}

TEST_F(ETLClientsMapperTest, DeviceOriginAndProblemCountsRestrictionsByListLength)
{
    for (const int id : {1, 2, 50000})
    {
        AddComputer(id);
        AddAggregateRow(id, "device_origin, count_of_functionality_problems", "5, 9");
    }
    AddStatus("tblf_deviceinformation_origin_status", 1, "Origin", "508906757892868454");
    // Computer 1 has a current origin ending in 454. The row of computer 2 is history, so 2 gets
    // the default ending in 453, and sorting by value puts it first in the expected text.
    AddStatus("tblf_deviceinformation_origin_status", 2, "Origin", "508906757892868455", 1);
    // The limit here is 500: a list of 499 leaves computer 50000 at 5 and 9, while 500 ids update
    // every row and give it the default origin and 0 problems. The log names the list's length in
    // both cases, not the number of rows.
    const struct
    {
        std::size_t count;
        std::string outsider;
        const char* logged;
    } cases[] = {{499, "5|9", "499"}, {500, std::string(kDefaultOrigin) + "|0", "500"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        DatabaseLog()->Clear();
        Exec("UPDATE tbl_computers_aggr SET device_origin = 5, count_of_functionality_problems = 9");
        InTransaction(
            [&](CTransaction& transaction)
            {
                m_mapper->UpdateDeviceOrigin(transaction, FirstIds(static_cast<int>(c.count)));
                m_mapper->UpdateCountOfFunctionalityProblemsDetails(transaction,
                                                                    FirstIds(static_cast<int>(c.count)));
            });
        EXPECT_EQ(Rows("SELECT device_origin, count_of_functionality_problems FROM tbl_computers_aggr WHERE "
                       "computer_id = 50000"),
                  c.outsider);
        EXPECT_EQ(Rows("SELECT device_origin FROM tbl_computers_aggr WHERE computer_id < 3 ORDER BY 1"),
                  std::string("508906757892868453;508906757892868454"));
        EXPECT_TRUE(DatabaseLog()->Contains(std::string("Number of updated computerIDs: ") + c.logged));
    }
    DatabaseLog()->Clear();
    InTransaction([&](CTransaction& transaction) { m_mapper->UpdateDeviceOrigin(transaction, {}); });
    EXPECT_TRUE(DatabaseLog()->Contains("Number of updated computerIDs: All"));
}

TEST_F(ETLClientsMapperTest, ProblemCountKeepsTheSeverityOfComputersWithProblems)
{
    for (const int id : {1, 2})
    {
        AddComputer(id);
        AddAggregateRow(id, "functionality_computer_severity", "4");
    }
    for (const long long problem : {11, 12, 13})
        AddStatus("tblf_functionality_problemsdetails_status", 1, "Problem, Severity, Status",
                  std::to_string(problem) + ", 3, 1");
    AddStatus("tblf_functionality_problemsdetails_status", 2, "Problem, Severity, Status", "14, 3, 1", 1);
    // Computer 1 has three current problems, so its count becomes 3 and severity 4 stays. The only
    // problem of computer 2 is history: its count is 0 and its severity is set to 1.
    InTransaction([&](CTransaction& transaction)
                  { m_mapper->UpdateCountOfFunctionalityProblemsDetails(transaction, {}); });
    EXPECT_EQ(
        Rows("SELECT computer_id, count_of_functionality_problems, functionality_computer_severity FROM "
             "tbl_computers_aggr ORDER BY 1"),
        "1|3|4;2|0|1");
}

TEST_F(ETLClientsMapperTest, UpdateRunsTheColumnGroupsOfItsLogTypesOnce)
{
    for (const int id : {5, 6, 7})
    {
        AddComputer(id);
        AddAggregateRow(id,
                        "pomrel_update, worst_fn_severity, count_of_functionality_problems, device_origin, "
                        "count_of_unmuted_threats",
                        "77, 77, 9, 5, 99");
    }
    const auto columns = [&]
    {
        return Rows(
            "SELECT computer_id, IFNULL(pomrel_update, 'NULL'), IFNULL(worst_fn_severity, 'NULL'), "
            "count_of_functionality_problems, device_origin, count_of_unmuted_threats FROM "
            "tbl_computers_aggr ORDER BY 1");
    };
    const std::string untouched = "5|77|77|9|5|99;6|77|77|9|5|99;7|77|77|9|5|99";

    // The product state once, with the list of log type 14; the worst
    // problem and the problem count with the list of 15.
    EXPECT_TRUE(m_mapper->Update({{14, {5, 6}}, {15, {7}}}));
    EXPECT_EQ(columns(), "5|25769803787|77|9|5|99;6|25769803787|77|9|5|99;7|77|NULL|0|5|99");
    EXPECT_TRUE(DatabaseLog()->Contains("ETL Clients: Updating of log types [14, 15, ]..."));
    EXPECT_TRUE(DatabaseLog()->Contains("ETL Clients: Updating of log types [14, 15, ] takes: "));

    Exec(
        "UPDATE tbl_computers_aggr SET pomrel_update = 77, worst_fn_severity = 77, "
        "count_of_functionality_problems = 9");
    EXPECT_TRUE(m_mapper->Update({{15, {6}}}));
    EXPECT_EQ(columns(), "5|77|77|9|5|99;6|25769803787|NULL|0|5|99;7|77|77|9|5|99");

    Exec(
        "UPDATE tbl_computers_aggr SET pomrel_update = 77, worst_fn_severity = 77, "
        "count_of_functionality_problems = 9");
    EXPECT_TRUE(m_mapper->Update({{257, {6}}}));
    EXPECT_EQ(columns(), "5|77|77|9|5|99;6|77|77|9|" + std::string(kDefaultOrigin) + "|99;7|77|77|9|5|99");

    // The threat count once, for the sorted union of the threat log types' lists.
    Exec("UPDATE tbl_computers_aggr SET device_origin = 5");
    Exec(
        "INSERT INTO fact_fe_threat_event (csn, sourceuuid_id, count_of_unresolved) VALUES (1, 5, 1), (2, 5, "
        "2), "
        "(3, 7, 4)");
    DatabaseLog()->Clear();
    // The lists join to 5 and 6. Computer 5 gets 1 + 2 = 3 and computer 6, without threats, 0,
    // while 7 keeps 99 despite its 4: next to filled lists, the empty one of 102 adds nothing and
    // does not stand for every computer.
    EXPECT_TRUE(m_mapper->Update({{88, {5}}, {93, {6, 5}}, {102, {}}}));
    EXPECT_EQ(columns(), "5|77|77|9|5|3;6|77|77|9|5|0;7|77|77|9|5|99");
    EXPECT_EQ(LinesWith("ETL Clients: Updating of 'count_of_unmuted_threats' takes "), 1);

    // Other log types, and the empty argument, run no step.
    Exec("UPDATE tbl_computers_aggr SET count_of_unmuted_threats = 99");
    DatabaseLog()->Clear();
    EXPECT_TRUE(m_mapper->Update({{13, {5}}}));
    EXPECT_TRUE(m_mapper->Update({}));
    EXPECT_EQ(columns(), untouched);
    EXPECT_TRUE(DatabaseLog()->Contains("ETL Clients: Updating of log types []..."));
    EXPECT_TRUE(DatabaseLog()->Contains("ETL Clients: Updating of log types [] takes: "));
    // The quote after the prefix matches the lines of single steps and leaves out those about log
    // types.
    EXPECT_EQ(LinesWith("ETL Clients: Updating of '"), 0);

    // An empty list stands for every computer.
    EXPECT_TRUE(m_mapper->Update({{15, {}}}));
    EXPECT_EQ(columns(), "5|25769803787|NULL|0|5|99;6|25769803787|NULL|0|5|99;7|25769803787|NULL|0|5|99");
}

TEST_F(ETLClientsMapperTest, ThreatCountForAListOrForEveryComputer)
{
    for (const int id : {5, 6, 7})
    {
        AddComputer(id);
        AddAggregateRow(id, "count_of_unmuted_threats", "99");
    }
    Exec(
        "INSERT INTO fact_fe_threat_event (csn, sourceuuid_id, count_of_unresolved) VALUES (1, 6, 2), (2, 6, "
        "3), "
        "(3, 7, 1)");
    // Sorted by count, not by computer, so the last expectation 0;1;5 lists computers 5, 7 and 6.
    const auto counts = [&]
    { return Rows("SELECT count_of_unmuted_threats FROM tbl_computers_aggr ORDER BY 1"); };
    // With the flag false, an empty list updates nothing, unlike the empty list given to
    // UpdateDeviceOrigin. With true the list does not restrict the update: 6 gets 2 + 3 = 5 and 7
    // gets 1 although only 6 was named.
    InTransaction([&](CTransaction& transaction) { m_mapper->updatedFT(transaction, {}, false); });
    EXPECT_EQ(counts(), "99;99;99");
    InTransaction([&](CTransaction& transaction) { m_mapper->updatedFT(transaction, {5}, false); });
    EXPECT_EQ(counts(), "0;99;99");
    InTransaction([&](CTransaction& transaction) { m_mapper->updatedFT(transaction, {6}, true); });
    EXPECT_EQ(counts(), "0;1;5");
    // The session table goes with the update.
    EXPECT_THAT([&] { s_db->SessionRows("SELECT COUNT(*) FROM threatUuids"); },
                ::testing::Throws<otl_exception>());
}

TEST_F(ETLClientsMapperTest, UpdateAllRebuildsRowsAndEveryDerivedColumn)
{
    // Computer 10 is marked removed and computers 9 and 10 lack aggregate rows, which makes the
    // row counts 8 against 10. Each group is 100 plus the id and odd ids are muted, so computer 9
    // must come out as 109 and 1.
    for (int id = 1; id <= 10; ++id)
        AddComputer(id, 100 + id, id % 2, id == 10 ? 1 : 0);
    for (int id = 1; id <= 8; ++id)
        AddAggregateRow(id, "remote_host_skey", id == 1 ? "3" : "0");
    Exec("INSERT INTO tbld_remote_host (skey, remote_host) VALUES (3, 'host-a')");
    Exec("INSERT INTO tbl_authentication_hardware (hardware_uuid, reliability) VALUES (" + U(901) +
         ", 1), (" + U(902) + ", 0)");
    Exec("INSERT INTO tbl_authentication_device (device_uuid, hardware_uuid, is_master) VALUES (" + U(1) +
         ", " + U(901) + ", 1), (" + U(2) + ", " + U(902) + ", 0)");
    Exec("INSERT INTO tblf_computercloningtickets_status (CSN, ComputerUuid) VALUES (1, " + U(1) + ")");
    AddStatus("tblf_appliedpoliciescount_status", 1, "Count", "4");
    AddStatus("tblf_appliedpoliciescount_status", 2, "Count", "7", 1);
    AddStatus("tblf_functionality_computer_status", 1, "Severity, Status", "2, 3");
    Exec("INSERT INTO fact_fe_threat_event (csn, sourceuuid_id, count_of_unresolved) VALUES (1, 2, 6)");

    EXPECT_TRUE(m_mapper->UpdateAll());
    EXPECT_TRUE(
        DatabaseLog()->Contains("ETL Clients: It is necessary to update the tbl_computers_aggr table "
                                "because it contains a different number of computers than the table "
                                "tbl_computers [8/10]."));
    EXPECT_TRUE(DatabaseLog()->Contains(
        "CETLClientsMapper::UpdateRemoteHostFromDimension: Full update done. Takes "));
    // The computer marked removed gets no row; the missing one is added.
    EXPECT_EQ(Rows("SELECT COUNT(*), MIN(computer_id), MAX(computer_id) FROM tbl_computers_aggr"), "9|1|9");
    // 901 and 902 are 385 and 386 in hexadecimal. The policy count 7 of computer 2 is history, so
    // 0 is expected; computer 9 has only its tbl_computers row and shows what a computer without
    // status rows gets. Computer 1 ends with severity 1, not the 2 of its status row: it has no
    // current problem, the case in which the problem count writes 1.
    EXPECT_EQ(
        Rows("SELECT computer_id, group_parent_id, computer_muted, IFNULL(remote_host, 'NULL'), "
             "computer_is_master, HEX(hardware_uuid), hardware_status, computer_has_cloning_tickets, "
             "applied_policies_count, IFNULL(functionality_computer_severity, 'NULL'), "
             "count_of_unmuted_threats, device_origin FROM tbl_computers_aggr WHERE computer_id IN (1, 2, "
             "9) ORDER BY 1"),
        "1|101|1|host-a|1|" + std::string(24, '0') + "00000385|508906757892867981|1|4|1|0|" + kDefaultOrigin +
            ";2|102|0|NULL|0|" + std::string(24, '0') + "00000386|508906757892867980|0|0|1|6|" +
            kDefaultOrigin + ";9|109|1|NULL|0|NULL|" + "508906757892867980|0|0|1|0|" + kDefaultOrigin);

    // The removed computer keeps the counts apart: the next run warns again
    // and adds nothing; the remote hosts are only probed.
    DatabaseLog()->Clear();
    EXPECT_TRUE(m_mapper->UpdateAll());
    EXPECT_TRUE(DatabaseLog()->Contains("tbl_computers [9/10]."));
    EXPECT_TRUE(DatabaseLog()->Contains(
        "CETLClientsMapper::UpdateRemoteHostFromDimension: Update seem to be done. Check only takes "));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_computers_aggr"), "9");
}

TEST_F(ETLClientsMapperTest, EqualRowCountsLeaveTheRowsAlone)
{
    AddComputer(1, 5);
    AddComputer(2, 5);
    AddAggregateRow(1);
    // Two rows on each side but different computers: 3 has no source and 2 has no row. The check
    // compares numbers only, so 3 stays, 2 is not added and group 5 does not reach row 1.
    AddAggregateRow(3);
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "test rows", nullptr, nullptr);
    m_mapper->UpdateComputers(work);
    work.Commit();
    EXPECT_EQ(Rows("SELECT computer_id, group_parent_id FROM tbl_computers_aggr ORDER BY 1"), "1|0;3|0");
    EXPECT_EQ(LinesWith("ETL Clients: "), 0);
}

TEST_F(ETLClientsMapperTest, AFailingHardwareDetectionIsLoggedAndTheRunGoesOn)
{
    AddComputer(1);
    AddAggregateRow(1, "applied_policies_count", "3");
    Exec("RENAME TABLE tbl_authentication_hardware TO tbl_authentication_hardware_aside");
    bool updated = false;
    // Whatever UpdateAll throws is swallowed here so that the table gets its name back in any
    // case; SetUp of the following tests deletes from it.
    try
    {
        updated = m_mapper->UpdateAll();
    }
    catch (...)
    {
    }
    Exec("RENAME TABLE tbl_authentication_hardware_aside TO tbl_authentication_hardware");
    EXPECT_TRUE(updated);
    EXPECT_TRUE(DatabaseLog()->Contains("ETL Clients: Updating hardware detection failed, details: "));
    // No policy row exists, so 3 turning into 0 proves that the policy count was still updated and
    // committed.
    EXPECT_EQ(Rows("SELECT applied_policies_count FROM tbl_computers_aggr"), "0");
}

TEST_F(ETLClientsMapperTest, AnUnknownDatabaseTypeFailsBeforeAnyStatement)
{
    // Only the mapper gets the unknown type; the work itself runs as MySQL, so the exceptions come
    // from the mapper's own choice of statement.
    const auto mapper =
        std::make_shared<CETLClientsMapper>(static_cast<DatabaseType>(2), s_db->Pool(), nullptr);
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "test type", nullptr, nullptr);
    auto& transaction = work.GetTransaction();
    const struct
    {
        std::function<void()> call;
        const char* error;
    } cases[] = {
        {[&] { mapper->updatedPOCNT(transaction); }, "Unknown database type 2"},
        {[&] { mapper->UpdateComputer(1, work); }, "Unknown database type 2"},
        {[&] { mapper->UpdateGroupAndMute(work, {4}); }, "Unknown database type 2"},
        {[&] { mapper->updatedWFPD(transaction, {}); }, "Unknown database type 2"},
        {[&] { mapper->updatedFCS(transaction, {1}); }, "Unknown database type 2"},
        {[&] { mapper->UpdateDeviceOrigin(transaction, {}); }, "Unknown database type 2"},
        {[&] { mapper->UpdateCountOfFunctionalityProblemsDetails(transaction, {}); },
         "Unknown database type 2"},
        {[&] { mapper->updatedFT(transaction, {}, true); }, "Unknown db"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.error));
    // The hardware detection does nothing then.
    EXPECT_NO_THROW(mapper->UpdatedHwDetectionDetails(transaction));
}

// The Microsoft SQL Server texts cannot run here: the statement that reached
// the server is read from the error it gives.
TEST_F(ETLClientsMapperTest, SqlServerStatementsCarryTheirRestrictions)
{
    // The mapper writes SQL Server text while the pool leads to MySQL, which rejects it; OTL keeps
    // the text of the failed statement in stm_text.
    const auto mapper = std::make_shared<CETLClientsMapper>(DatabaseType::MSSQL, s_db->Pool(), nullptr);
    const auto sent = [&](const std::function<void(CTransaction&)>& call)
    {
        CTransaction transaction(s_db->Pool(), "test texts");
        try
        {
            call(transaction);
        }
        catch (const otl_exception& error)
        {
            return error.stm_text;
        }
        // Reached only if the server accepted the text; this value then fails the comparison and
        // says why.
        return std::string("(nothing failed)");
    };
    // The comparison is exact, spaces included: updatedPOMRELU joins ids as 4,7 and
    // UpdateDeviceOrigin as 1, 2 in both of its places. updatedFT with true and no ids carries no
    // restriction on computers.
    const struct
    {
        std::function<void(CTransaction&)> call;
        std::string text;
    } cases[] = {
        {[&](CTransaction& t) {
             mapper->updatedPOMRELU(t, {4, 7});
         },
         "update F set pomrel_update=U.status from dbo.tbl_computers_aggr F join dbo.tbl_computers C on "
         "F.computer_id=C.computer_id LEFT JOIN dbo.vw_pomrel_updated U on C.computer_uuid=U.sourceuuid "
         "WHERE "
         "F.computer_id IN(4,7)"},
        {[&](CTransaction& t) {
             mapper->UpdateDeviceOrigin(t, {1, 2});
         },
         "UPDATE C SET C.device_origin = ISNULL(U.origin, 508906757892868453) FROM dbo.tbl_computers_aggr C "
         "LEFT "
         "JOIN(SELECT sourceuuid_id, origin FROM dbo.tblf_deviceinformation_origin_status WHERE "
         "DeltaAction=1 AND "
         "is_history=0  AND sourceuuid_id IN(1, 2)) AS U ON C.computer_id = U.sourceuuid_id WHERE "
         "computer_id "
         "IN(1, 2)"},
        {[&](CTransaction& t) { mapper->updatedFT(t, {}, true); },
         "UPDATE F SET F.count_of_unmuted_threats=ISNULL(counts.num, 0) FROM tbl_computers_aggr AS F LEFT "
         "JOIN "
         "(SELECT SUM(threats.count_of_unresolved) AS num, threats.sourceuuid_id AS computer_id FROM "
         "fact_fe_threat_event AS threats GROUP BY threats.sourceuuid_id ) AS counts ON "
         "counts.computer_id=F.computer_id;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sent(c.call), c.text);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
