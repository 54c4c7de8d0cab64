// The cloning validation mapper on MariaDB: tickets written with this
// server as their source, answers stored as the numbers of their texts, the
// answers of a device's tickets set with and without a filter, and the
// device's has-cloning-tickets flag that follows every change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Services/Authentication/cloning_validation.pb.h"
#include "database/mappers/authentication/tests/DeviceStorageFixture.h"
#include "database/security/RecordNotFoundException.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing::Devices
{
namespace
{

using Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
using Brix::Common::Services::Authentication::CloningValidation;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::RecordLoadType;
using testing::ElementsAre;
using testing::ThrowsMessage;

// Builds an unsaved ticket. Without an answer the field stays unset, which makes the ticket an
// open question for the device.
CloningValidation Ticket(const std::string& computer, std::optional<CloningTicketAnswer> answer)
{
    CloningValidation ticket;
    ticket.mutable_uuid();
    if (answer)
        ticket.set_answer(*answer);
    ticket.mutable_device_uuid()->set_uuid(computer);
    ticket.mutable_hardware_uuid()->set_uuid(UuidText(700));
    // Both times get the same past moment, 2024-06-07 08:09:10. Tests compare stored times with it
    // to see whether a change has moved them on.
    for (auto* time : {ticket.mutable_created_at(), ticket.mutable_updated_at()})
    {
        time->set_year(2024);
        time->set_month(6);
        time->set_day(7);
        time->set_hour(8);
        time->set_minute(9);
        time->set_second(10);
    }
    ticket.set_target_device_name("clone");
    return ticket;
}

// Adds transaction helpers and readers of stored rows to the device fixture. Each changing helper
// commits before it returns, so a check that follows sees a finished change.
class CloningValidationMapperTest : public DeviceStorageTest
{
protected:
    /// Runs the step in a transaction of its own and commits.
    void InTransaction(const std::function<void(otl_connect&)>& step)
    {
        // A step that throws skips the commit, and its exception passes through to the test; the
        // checks of error messages rely on that.
        CTransaction transaction(Pool(), "test");
        step(transaction.GetConnection());
        transaction.Commit();
    }
    std::string Insert(const CloningValidation& ticket)
    {
        std::string uuid;
        InTransaction([&](otl_connect& connection) { uuid = tickets->InsertValidation(ticket, connection); });
        return uuid;
    }
    // The two optionals mean different things: no answer writes NULL and so reopens tickets, while
    // no filter means all tickets of the computer. A filter limits the change to tickets whose
    // present answer is in it.
    void SetAnswer(const std::string& computer, std::optional<CloningTicketAnswer> answer,
                   const std::optional<std::vector<CloningTicketAnswer>>& filter)
    {
        InTransaction([&](otl_connect& connection)
                      { tickets->SetDeviceAnswer(computer, answer, filter, connection); });
    }
    /// The stored answers of the computer's tickets in the order they were written, -1 for none.
    static std::string StoredAnswers(const std::string& computer)
    {
        // CSN grows with each insert, so position n of the result is the nth ticket written.
        return Rows(
            "SELECT CAST(IFNULL(Answer, -1) AS CHAR) FROM tblf_computercloningtickets_status WHERE "
            "ComputerUuid = " +
            UuidLiteral(computer) + " ORDER BY CSN");
    }
    // Picks the third character of the computer's row text, so it depends on that layout: the flag
    // must stay a single digit behind exactly two characters.
    static std::string TicketFlag(const std::string& computer) { return ComputerRow(computer).substr(2, 1); }
};

// Follows the flag while tickets are inserted, answered and removed: it is 1 as long as one ticket
// of the computer has no answer.
TEST_F(CloningValidationMapperTest, TicketsNameTheServerAndKeepTheComputersFlagInLine)
{
    EXPECT_EQ(tickets->GetMapperType(), 39);
    const std::string first = Insert(Ticket(kPc1, std::nullopt));
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(TicketFlag(kPc1), "1");
    const std::string answered = Insert(Ticket(kPc1, CloningTicketAnswer::NO_CLONING_REMAP_HW));
    // One row per ticket, columns parted by | and rows by ;. The second ticket reads 2|2|3|1|1:
    // number 2 in both counters, severity 3, and a match for the server's uuid and for its object
    // id.
    EXPECT_EQ(Rows("SELECT CSN, sequence_no, Severity, HEX(SourceUuid) = HEX(" + UuidLiteral(kServer) +
                   "), SourceUuid_id = (SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " +
                   UuidLiteral(kServer) + ") FROM tblf_computercloningtickets_status ORDER BY CSN"),
              "1|1|3|1|1;2|2|3|1|1");
    EXPECT_EQ(StoredAnswers(kPc1), "-1;" + std::to_string(0x710000000000799));

    InTransaction(
        [&](otl_connect& connection)
        {
            const auto read = tickets->GetDeviceValidations(kPc1, connection);
            // A failed ASSERT leaves only this lambda, and the transaction would still commit. It
            // keeps the indexing below from running past the end.
            ASSERT_EQ(read.size(), 2u);
            EXPECT_FALSE(read[0].has_answer());
            EXPECT_EQ(read[1].answer(), CloningTicketAnswer::NO_CLONING_REMAP_HW);
            EXPECT_EQ(read[1].created_at().SerializeAsString(),
                      Ticket(kPc1, {}).created_at().SerializeAsString());
            EXPECT_EQ(read[1].target_device_name(), "clone");
            CloningValidation loaded;
            EXPECT_TRUE(tickets->GetValidation(first, loaded, connection, RecordLoadType::Exclusive));
            EXPECT_EQ(loaded.device_uuid().uuid(), kPc1);

            // Answering the open ticket closes the computer's question.
            loaded.set_answer(CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER);
            // The second ticket was answered from the start, so this update leaves none open and
            // the flag drops to 0.
            tickets->UpdateValidation(loaded, connection);
        });
    EXPECT_EQ(TicketFlag(kPc1), "0");
    // Carries a uuid that was never stored. The update must fail instead of inserting it, and
    // though this ticket is unanswered the flag must stay 0.
    CloningValidation missing = Ticket(kPc1, std::nullopt);
    missing.mutable_uuid()->set_uuid(UuidText(1));
    EXPECT_THAT([&] { InTransaction([&](otl_connect& c) { tickets->UpdateValidation(missing, c); }); },
                ThrowsMessage<Brix::Database::Common::Dal::OdbcOtl::Server::CRecordNotFoundException>(
                    "CGenericMapper::Update: Cannot update object with uuid: " + UuidText(1) +
                    ", it doesn`t exist."));
    EXPECT_EQ(TicketFlag(kPc1), "0");

    // Removing the last open ticket clears the flag; an empty uuid removes nothing.
    const std::string reopened = Insert(Ticket(kPc1, std::nullopt));
    EXPECT_EQ(TicketFlag(kPc1), "1");
    InTransaction([&](otl_connect& connection) { tickets->RemoveValidation("", connection); });
    InTransaction([&](otl_connect& connection) { tickets->RemoveValidation(reopened, connection); });
    EXPECT_EQ(TicketFlag(kPc1), "0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblf_computercloningtickets_status"), "2");
}

// Starts with four tickets for the first computer, in order: open, remap, remap, master. Each
// later change is checked by position in that list.
TEST_F(CloningValidationMapperTest, AnswersAreSetForTheDeviceAndItsFilteredTickets)
{
    for (const auto answer :
         {std::optional<CloningTicketAnswer>{}, std::optional(CloningTicketAnswer::NO_CLONING_REMAP_HW),
          std::optional(CloningTicketAnswer::NO_CLONING_REMAP_HW),
          std::optional(CloningTicketAnswer::IS_MASTER)})
        Insert(Ticket(kPc1, answer));
    // Has an answer that the first filter would match, so an update not limited to the computer
    // would show here.
    Insert(Ticket(kPc2, CloningTicketAnswer::NO_CLONING_REMAP_HW));
    const std::string remap = std::to_string(0x710000000000799);
    const std::string master = std::to_string(0x7100000000008d0);
    const std::string create = std::to_string(0x710000000000795);

    // Tickets two and three match and change. The open ticket stays at -1 because NULL never
    // equals a filter value, and the master ticket's answer is not in the filter.
    SetAnswer(kPc1, CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW,
              std::vector{CloningTicketAnswer::NO_CLONING_REMAP_HW});
    EXPECT_EQ(StoredAnswers(kPc1), "-1;" + create + ";" + create + ";" + master);
    EXPECT_EQ(StoredAnswers(kPc2), remap);
    // The changed tickets share one update time.
    EXPECT_EQ(Rows("SELECT COUNT(DISTINCT UpdatedAt), MIN(UpdatedAt) > '2024-06-07 08:09:10' FROM "
                   "tblf_computercloningtickets_status WHERE Answer = " +
                   create),
              "1|1");
    EXPECT_EQ(TicketFlag(kPc1), "1");

    SetAnswer(kPc1, std::nullopt, std::vector{CloningTicketAnswer::IS_MASTER});
    EXPECT_EQ(StoredAnswers(kPc1), "-1;" + create + ";" + create + ";-1");
    // Without a filter the open tickets change too, so all four become master and nothing keeps
    // the flag up.
    SetAnswer(kPc1, CloningTicketAnswer::IS_MASTER, std::nullopt);
    EXPECT_EQ(StoredAnswers(kPc1), master + ";" + master + ";" + master + ";" + master);
    EXPECT_EQ(TicketFlag(kPc1), "0");
    SetAnswer(kPc1, std::nullopt, std::nullopt);
    EXPECT_EQ(StoredAnswers(kPc1), "-1;-1;-1;-1");
    EXPECT_EQ(TicketFlag(kPc1), "1");

    // An empty filter is refused before anything is sent.
    EXPECT_THAT(
        [&] { SetAnswer(kPc1, CloningTicketAnswer::IS_MASTER, std::vector<CloningTicketAnswer>{}); },
        ThrowsMessage<std::runtime_error>("CCloningValidationMapper::SetDeviceAnswer: empty answer filter"));
    // An empty filter is not the same as none: a call without a filter would have written master
    // to all four tickets.
    EXPECT_EQ(StoredAnswers(kPc1), "-1;-1;-1;-1");
    EXPECT_EQ(StoredAnswers(kPc2), remap);
}

TEST_F(CloningValidationMapperTest, AnswersAreStoredAsTheNumbersOfTheirTexts)
{
    // The numbers can't be computed from one base: five run on from 0x710000000000795 to
    // 0x710000000000799, but the master's ends in 8d0. A changed number would make rows already
    // stored unreadable or give them another meaning.
    const std::pair<CloningTicketAnswer, std::int64_t> table[] = {
        {CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW, 0x710000000000795},
        {CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_RECOVER, 0x710000000000796},
        {CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER, 0x710000000000797},
        {CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE, 0x710000000000798},
        {CloningTicketAnswer::NO_CLONING_REMAP_HW, 0x710000000000799},
        {CloningTicketAnswer::IS_MASTER, 0x7100000000008d0},
    };
    for (const auto& [answer, stored] : table)
    {
        SCOPED_TRACE(answer);
        // Each round needs an empty table, as the check expects a single number. The last round's
        // ticket stays for the update below.
        ResetTables();
        const std::string uuid = Insert(Ticket(kPc3, answer));
        EXPECT_EQ(StoredAnswers(kPc3), std::to_string(stored));
        InTransaction(
            [&](otl_connect& connection)
            {
                CloningValidation loaded;
                ASSERT_TRUE(tickets->GetValidation(uuid, loaded, connection, RecordLoadType::Plain));
                EXPECT_EQ(loaded.answer(), answer);
            });
    }
    // No entry in the table has this value, so the conversion throws instead of yielding a number
    // to store.
    const auto outside = static_cast<CloningTicketAnswer>(6);
    EXPECT_THAT([&] { CCloningValidationMapper::StoredAnswer(outside); },
                ThrowsMessage<std::out_of_range>("bimap<>: invalid key"));
    // A stored number outside the table cannot be read.
    Execute("UPDATE tblf_computercloningtickets_status SET Answer = 12345");
    EXPECT_THAT(
        [&]
        { InTransaction([&](otl_connect& connection) { tickets->GetDeviceValidations(kPc3, connection); }); },
        ThrowsMessage<std::out_of_range>("bimap<>: invalid key"));
}

// Insert, answer and removal must all succeed though no computer row exists to carry a flag.
TEST_F(CloningValidationMapperTest, ADeviceWithoutComputerRowHasNoFlagToFollow)
{
    const std::string device = UuidText(55);
    const std::string uuid = Insert(Ticket(device, std::nullopt));
    SetAnswer(device, CloningTicketAnswer::IS_MASTER, std::nullopt);
    InTransaction([&](otl_connect& connection) { tickets->RemoveValidation(uuid, connection); });
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_computers_aggr WHERE computer_uuid = " + UuidLiteral(device)),
              "0");
    // The highest flag is 0, so none of the other computers was marked by mistake either.
    EXPECT_EQ(Rows("SELECT MAX(computer_has_cloning_tickets) FROM tbl_computers_aggr"), "0");
}

}  // namespace
}  // namespace Brix::Testing::Devices
