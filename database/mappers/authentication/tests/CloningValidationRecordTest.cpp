/*
 * Drives the cloning ticket record straight against a MySQL connection, where answers are plain
 * numbers, and then compares its SQL Server statements as text without a database. The database
 * tests write tickets with Ticket and Store, change or query them through the record, and check
 * the table with plain SQL. They don't commit, and each needs the ticket table empty at its start
 * because numbering goes on from the highest number stored.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/mappers/authentication/CloningValidationRecord.h"
#include "database/mappers/authentication/tests/RolledBackSession.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

// The numbers feed the uuids, so rows stay recognisable: computer 10 gets hardware uuid 1010.
// Occurred and updated time lie a day apart and would show a mix-up of the two columns. The name
// ends in a two-byte UTF-8 character, so the read-back also covers multibyte text.
CCloningValidationRecord Ticket(int ticket, int computer, std::optional<std::int64_t> answer)
{
    CCloningValidationRecord record;
    record.uuid = UuidText(ticket);
    // The flag, not the number, says whether there is an answer; without one the number is just 0.
    record.hasAnswer = answer.has_value();
    record.answer = answer.value_or(0);
    record.computerUuid = UuidText(computer);
    record.hardwareUuid = UuidText(1000 + computer);
    record.occurred = otl_datetime(2024, 5, 6, 7, 8, 9);
    record.updatedAt = otl_datetime(2024, 5, 7, 7, 8, 9);
    record.targetComputerName = "clone-" + std::to_string(ticket) + "-\xc3\xa9";
    record.sourceUuid = UuidText(77);
    record.sourceUuidId = 5;
    return record;
}

class CloningValidationRecordTest : public RolledBackSessionTest
{
protected:
    // Expected numbers such as CSN 1 hold only for an empty table; with rows left over, the failed
    // assertion stops the test before its body runs.
    void SetUp() override { ASSERT_EQ(Rows("SELECT COUNT(*) FROM tblf_computercloningtickets_status"), "0"); }

    /// The answers of the computer's tickets, ordered by ticket, NULL as -1.
    std::string Answers(int computer)
    {
        // Ticket uuids sort like the ticket numbers used here, so for computer 10 position n
        // belongs to ticket n.
        return Rows(
            "SELECT IFNULL(Answer, -1) FROM tblf_computercloningtickets_status WHERE ComputerUuid = " +
            UuidLiteral(UuidText(computer)) + " ORDER BY TicketUuid");
    }
};

TEST_F(CloningValidationRecordTest, StoredTicketsGetSeverityThreeAndTheNextSequenceNumberAndReadBack)
{
    CCloningValidationRecord unanswered = Ticket(1, 10, std::nullopt);
    unanswered.Store(connection, kMySql);
    Ticket(2, 10, 4).Store(connection, kMySql);
    // Ticket sets neither a severity nor the two counters, so these values come from Store.
    EXPECT_EQ(Rows("SELECT HEX(TicketUuid), CSN, sequence_no, Severity, DeltaAction, is_history FROM "
                   "tblf_computercloningtickets_status ORDER BY CSN"),
              Hex(UuidText(1)) + "|1|1|3|1|0;" + Hex(UuidText(2)) + "|2|2|3|1|0");

    for (const auto loadType : {RecordLoadType::Plain, RecordLoadType::Shared, RecordLoadType::Exclusive})
    {
        CCloningValidationRecord loaded;
        // Starts with the wrong value: reading a NULL answer must reset the flag instead of
        // leaving what the record held before.
        loaded.hasAnswer = true;
        ASSERT_TRUE(loaded.Load(connection, kMySql, UuidText(1), loadType));
        EXPECT_FALSE(loaded.hasAnswer);
        EXPECT_EQ(loaded.uuid, UuidText(1));
        EXPECT_EQ(loaded.computerUuid, UuidText(10));
        EXPECT_EQ(loaded.hardwareUuid, UuidText(1010));
        EXPECT_EQ(loaded.occurred, unanswered.occurred);
        EXPECT_EQ(loaded.updatedAt, unanswered.updatedAt);
        EXPECT_EQ(loaded.targetComputerName, unanswered.targetComputerName);
        EXPECT_EQ(loaded.sourceUuid, UuidText(77));
        EXPECT_EQ(loaded.sourceUuidId, 5);
    }

    // Keeps uuid 1 but names computer 11. Update finds the row by ticket uuid, so it can move a
    // ticket to another computer, and the query for computer 10 below then finds ticket 2 alone.
    CCloningValidationRecord changed = Ticket(1, 11, 2);
    changed.targetComputerName = "renamed";
    changed.Update(connection, kMySql);
    CCloningValidationRecord loaded;
    ASSERT_TRUE(loaded.Load(connection, kMySql, UuidText(1), RecordLoadType::Plain));
    EXPECT_TRUE(loaded.hasAnswer);
    EXPECT_EQ(loaded.answer, 2);
    EXPECT_EQ(loaded.computerUuid, UuidText(11));
    EXPECT_EQ(loaded.targetComputerName, "renamed");

    std::vector<CCloningValidationRecord> tickets;
    CCloningValidationRecord::GetByComputer(connection, kMySql, UuidText(10), tickets);
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].uuid, UuidText(2));
    EXPECT_EQ(tickets[0].answer, 4);

    // Remove goes by the uuid passed in: the record holds ticket 1, yet ticket 2 is deleted.
    // Ticket 3 isn't stored at this point, and removing it is no error.
    loaded.Remove(connection, kMySql, UuidText(2));
    loaded.Remove(connection, kMySql, UuidText(3));
    EXPECT_FALSE(loaded.Load(connection, kMySql, UuidText(2), RecordLoadType::Plain));
    // Numbering goes on from the highest number left.
    Ticket(3, 12, std::nullopt).Store(connection, kMySql);
    // Ticket 2 had number 2. With it gone the highest is 1, so the new ticket gets 2 again; a
    // number is thus not unique over time.
    EXPECT_EQ(Rows("SELECT CSN, sequence_no FROM tblf_computercloningtickets_status ORDER BY CSN"),
              "1|1;2|2");
}

TEST_F(CloningValidationRecordTest, AnswerForComputerChangesOnlyTheFilteredTicketsOfTheComputer)
{
    Ticket(1, 10, std::nullopt).Store(connection, kMySql);
    Ticket(2, 10, 2).Store(connection, kMySql);
    Ticket(3, 10, 3).Store(connection, kMySql);
    Ticket(4, 10, 4).Store(connection, kMySql);
    Ticket(5, 20, 2).Store(connection, kMySql);

    // Tickets 2 and 4 match and get 5, a value no ticket had before. Ticket 5 also has answer 2
    // but belongs to computer 20, so it must stay as it is.
    CCloningValidationRecord::AnswerForComputer(connection, kMySql, UuidText(10), 5,
                                                std::vector<std::int64_t>{2, 4});
    EXPECT_EQ(Answers(10), "-1;5;3;5");
    EXPECT_EQ(Answers(20), "2");
    // The update time of the changed tickets is now, the others keep theirs.
    EXPECT_EQ(Rows("SELECT HEX(TicketUuid) FROM tblf_computercloningtickets_status WHERE UpdatedAt > "
                   "UTC_TIMESTAMP() - INTERVAL 1 HOUR ORDER BY TicketUuid"),
              Hex(UuidText(2)) + ";" + Hex(UuidText(4)));

    // An unanswered ticket never matches a filter; without one every ticket changes.
    CCloningValidationRecord::AnswerForComputer(connection, kMySql, UuidText(10), 0,
                                                std::vector<std::int64_t>{1});
    // No ticket of the computer holds 1, so the answer 0 is written nowhere. For a NULL answer,
    // SQL's in gives unknown and not true.
    EXPECT_EQ(Answers(10), "-1;5;3;5");
    CCloningValidationRecord::AnswerForComputer(connection, kMySql, UuidText(10), std::nullopt, std::nullopt);
    EXPECT_EQ(Answers(10), "-1;-1;-1;-1");
    EXPECT_EQ(Answers(20), "2");
}

TEST_F(CloningValidationRecordTest, UnansweredCheckAndQuestionsOlderThanDays)
{
    EXPECT_FALSE(
        CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice(connection, kMySql, UuidText(10)));
    Ticket(1, 10, 3).Store(connection, kMySql);
    EXPECT_FALSE(
        CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice(connection, kMySql, UuidText(10)));
    // One open ticket is enough, even beside an answered one.
    Ticket(2, 10, std::nullopt).Store(connection, kMySql);
    EXPECT_TRUE(
        CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice(connection, kMySql, UuidText(10)));
    EXPECT_FALSE(
        CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice(connection, kMySql, UuidText(20)));

    // Tickets 1 to 8 raised 1 to 8 days ago; the odd ones are answered.
    Exec("DELETE FROM tblf_computercloningtickets_status");
    // The delete above restarts the numbering at 1, so CSN equals the day, which the next
    // statement relies on.
    for (int day = 1; day <= 8; ++day)
        Ticket(day, 30, day % 2 == 1 ? std::optional<std::int64_t>(day) : std::nullopt)
            .Store(connection, kMySql);
    // Makes each ticket one hour short of its full days: ticket 4 is 95 hours old and ticket 5 is
    // 119. A bound of 4 days, 96 hours, falls clearly between them.
    Exec("UPDATE tblf_computercloningtickets_status SET Occurred = NOW() - INTERVAL (CSN * 24 - 1) HOUR");

    struct Case
    {
        bool unansweredOnly;
        // Tickets must be older than this many days; 0 lets all eight through.
        std::int32_t days;
        // Most tickets to return; 0 means no limit.
        std::int32_t limit;
        std::size_t expected;
    };
    // With 4 days, tickets 5 to 8 remain: four in all, of which 6 and 8 are open. A limit of 1
    // cuts those two to one. With 8 days even ticket 8 drops out, being 191 hours old against 192.
    for (const Case& c : std::vector<Case>{{true, 0, 0, 4},
                                           {true, 4, 0, 2},
                                           {true, 4, 1, 1},
                                           {true, 9, 0, 0},
                                           {false, 0, 0, 8},
                                           {false, 4, 0, 4},
                                           {false, 0, 5, 5},
                                           {false, 8, 5, 0}})
    {
        SCOPED_TRACE(testing::Message()
                     << "unanswered " << c.unansweredOnly << " days " << c.days << " limit " << c.limit);
        std::vector<CCloningValidationRecord> tickets;
        if (c.unansweredOnly)
            CCloningValidationRecord::GetUnansweredTop(connection, kMySql, c.days, c.limit, tickets);
        else
            CCloningValidationRecord::GetAllTop(connection, kMySql, c.days, c.limit, tickets);
        EXPECT_EQ(tickets.size(), c.expected);
        for (const auto& ticket : tickets)
        {
            EXPECT_EQ(ticket.computerUuid, UuidText(30));
            // Reads as: if only unanswered tickets were asked for, this one must have no answer.
            EXPECT_TRUE(!c.unansweredOnly || !ticket.hasAnswer);
        }
    }
}

// Needs no fixture, as the functions only build text. The exact comparison catches a changed
// column, lock hint, placeholder or even blank.
TEST(CloningValidationStatementsTest, SqlServerFormsNameTheTablesUnderDboInBrackets)
{
    const std::string table = "[dbo].[tblf_computercloningtickets_status]";
    const std::string select =
        "select [Answer], [ComputerUuid], [HardwareUuid], [Occurred], [UpdatedAt], [TargetComputerName], "
        "[SourceUuid], [SourceUuid_id], [TicketUuid] from " +
        table + " ";
    struct Case
    {
        // Takes the database type alone; functions that also need a lock type or a filter size are
        // wrapped in lambdas that supply it.
        std::function<std::string(DatabaseType)> statement;
        std::string expected;
    };
    // Shared and Exclusive give the same hints on SQL Server. The filter contributes its size: 3
    // answers add :p4 to :p6 behind the three constant placeholders, and without a filter the
    // condition is dropped. The insert takes its numbers from a select with max, which yields one
    // row even from an empty table; isnull then turns the NULL into 0, and the first number is 1.
    const std::vector<Case> cases{
        {[](DatabaseType t) { return CCloningValidationRecord::LoadSql(t, RecordLoadType::Plain); },
         select + "where [TicketUuid] = :p1<raw[16]> "},
        {[](DatabaseType t) { return CCloningValidationRecord::LoadSql(t, RecordLoadType::Shared); },
         select + "WITH (updlock,serializable) where [TicketUuid] = :p1<raw[16]> "},
        {[](DatabaseType t) { return CCloningValidationRecord::LoadSql(t, RecordLoadType::Exclusive); },
         select + "WITH (updlock,serializable) where [TicketUuid] = :p1<raw[16]> "},
        {CCloningValidationRecord::GetByComputerSql, select + "where [ComputerUuid] = :p1<raw[16]> "},
        {CCloningValidationRecord::RemoveSql, "delete from " + table + " where [TicketUuid] = :p1<raw[16]> "},
        {CCloningValidationRecord::FindUnansweredSql,
         "select case when exists(    select 1 from " + table +
             " s where s.[ComputerUuid] = :p1<raw[16]> and answer is null) then 1 else 0 end;"},
        {[](DatabaseType t) { return CCloningValidationRecord::AnswerForComputerSql(t, std::nullopt); },
         "update " + table +
             " set [answer] = :p1<bigint>, [UpdatedAt] = :p2<timestamp> where [ComputerUuid] = :p3<raw[16]> "
             ";"},
        {[](DatabaseType t) { return CCloningValidationRecord::AnswerForComputerSql(t, 3); },
         "update " + table +
             " set [answer] = :p1<bigint>, [UpdatedAt] = :p2<timestamp> where [ComputerUuid] = :p3<raw[16]> "
             "and "
             "[answer] in (:p4<bigint>, :p5<bigint>, :p6<bigint>);"},
        {CCloningValidationRecord::UpdateSql,
         "update " + table +
             " set [Answer] = :p1<bigint>, [ComputerUuid] = :p2<raw[16]>, [HardwareUuid] = :p3<raw[16]>, "
             "[Occurred] = :p4<timestamp>, [UpdatedAt] = :p5<timestamp>, [TargetComputerName] = "
             ":p6<char[255]>, "
             "[SourceUuid] = :p7<raw[16]>, [SourceUuid_id] = :p8<int> where [TicketUuid] = :p9<raw[16]> "},
        {CCloningValidationRecord::StoreSql,
         "insert into " + table +
             " ([Answer], [ComputerUuid], [HardwareUuid], [Occurred], [Severity], [SourceUuid], "
             "[TicketUuid], "
             "[UpdatedAt], [TargetComputerName], [SourceUuid_id], [CSN], [sequence_no]) select :p1<bigint>, "
             ":p2<raw[16]>, :p3<raw[16]>, :p4<timestamp>, :p5<bigint>, :p6<raw[16]>, :p7<raw[16]>, "
             ":p8<timestamp>, :p9<char[255]>, :p10<int>, isnull(max([CSN]), 0) + 1, isnull(max([CSN]), 0) + "
             "1 "
             "from " +
             table},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.statement(kMsSql), c.expected);
        // The MySQL form is the same statement in the MySQL quotes.
        EXPECT_EQ(c.statement(kMySql).find("[dbo]"), std::string::npos) << c.expected;
    }
    // The value 2 matches no known type. The message names the operation that uses the statement,
    // not FindUnansweredSql itself.
    EXPECT_THAT(
        [] { CCloningValidationRecord::FindUnansweredSql(static_cast<DatabaseType>(2)); },
        testing::ThrowsMessage<std::runtime_error>(
            "CCloningValidationRecord::FindUnansweredCloningQuestionsForDevice: Unknown database type"));
}

}  // namespace
}  // namespace Brix::Testing
