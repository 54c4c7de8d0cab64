/*
 * Tests how recovery passwords are stored, imported and read back, including the limits on a read,
 * the rights it demands and the audit records it leaves. Most tests fill the table through the
 * store, choose a user through the fixture's rights, then compare the returned records with the
 * audit log and the database log. Rows left out for lack of a right show up only in the database
 * log, which is why several tests count its lines. Newest means last inserted, so the order of the
 * store calls fixes the expected order. One test forces a transaction to run twice, and the last
 * one runs every read and import for three users.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <functional>

#include "database/mappers/encryption/tests/RecoveryStoreFixture.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionRetry.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using RecoveryPasswordsTest = RecoveryStoreTest;

// Password indexes identify the stored rows in these tests, so this list shows which rows came
// back and in what order.
std::vector<std::string> Indexes(const std::vector<CRecoveryPasswordRecord>& records)
{
    std::vector<std::string> indexes;
    for (const auto& record : records)
        indexes.push_back(record.passwordIndex);
    return indexes;
}

// Counts lines, not occurrences: the comparison adds 1 or 0 for each line, however often the text
// stands in it.
std::size_t LinesContaining(const std::vector<std::string>& lines, const std::string& text)
{
    std::size_t count = 0;
    for (const auto& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

// Twelve passwords are stored and ten come back, index-12 down to index-3, so the two oldest are
// dropped.
TEST_F(RecoveryPasswordsTest, TheComputersTenNewestPasswordsComeNewestFirstWithOneAuditRecord)
{
    std::vector<std::string> stored;
    for (int i = 1; i <= 12; ++i)
    {
        stored.push_back(Secret("password-" + std::to_string(i)));
        store->StoreRecoveryPassword(kComputer1, "WS-1", "index-" + std::to_string(i), stored.back());
    }
    // This is the newest row in the table, so it would head the list if the read did not keep to
    // one computer.
    store->StoreRecoveryPassword(kComputer2, "WS-2", "index-of-2", Secret("other-computer"));

    std::vector<CRecoveryPasswordRecord> records;
    store->GetRecoveryPasswordsForComputer(audit, kAdmin, kComputer1, records);

    EXPECT_THAT(Indexes(records), ElementsAre("index-12", "index-11", "index-10", "index-9", "index-8",
                                              "index-7", "index-6", "index-5", "index-4", "index-3"));
    // The vector counts from zero, so element 11 is password-12.
    EXPECT_EQ(records.front().passwordData, stored[11]);
    EXPECT_EQ(records.front().deviceUuid, kComputer1);
    EXPECT_EQ(records.front().deviceIdentifier, "WS-1");
    // The read by computer does not select the occurred column, so the field keeps its unset
    // value.
    EXPECT_TRUE(records.front().occurred.is_not_a_date_time());
    // One entry covers all ten rows, because this read audits each computer once per call.
    ASSERT_EQ(audit.entries.size(), 1u);
    EXPECT_EQ(audit.entries[0].domain, 0x071000000000084EULL);
    EXPECT_EQ(audit.entries[0].action, 0x0710000000000448ULL);
    EXPECT_EQ(audit.entries[0].target, kComputer1);
    EXPECT_EQ(audit.entries[0].detail, "ICU(4294968444;PC-1;Root\\\\Sales)");

    // The cap counts what the list already holds.
    std::vector<CRecoveryPasswordRecord> held(8);
    // Eight entries are already held, which leaves room for two: index-12 and index-11 go to
    // positions 8 and 9.
    store->GetRecoveryPasswordsForComputer(audit, kAdmin, kComputer1, held);
    ASSERT_EQ(held.size(), 10u);
    EXPECT_EQ(held[8].passwordIndex, "index-12");
    EXPECT_EQ(held[9].passwordIndex, "index-11");
}

// Repeats are dropped when reading, not when storing: all four rows stay in the table, and two
// records come back. Index and bytes must both match for a row to count as a repeat.
TEST_F(RecoveryPasswordsTest, APasswordReportedAgainIsReturnedOnceButNewBytesUnderOneIndexAreKept)
{
    const std::string same = Secret("same");
    const std::string changed = Secret("changed");
    for (int i = 0; i < 3; ++i)
        store->StoreRecoveryPassword(kComputer1, "WS-1", "index-1", same);
    store->StoreRecoveryPassword(kComputer1, "WS-1", "index-1", changed);

    // Both reads must drop repeats in the same way, so the same checks run on each.
    for (const bool byWorkstation : {false, true})
    {
        std::vector<CRecoveryPasswordRecord> records;
        if (byWorkstation)
            store->GetRecoveryPasswordsByWorkstationID(audit, kAdmin, "WS-1", records);
        else
            store->GetRecoveryPasswordsForComputer(audit, kAdmin, kComputer1, records);
        ASSERT_EQ(records.size(), 2u) << byWorkstation;
        // The changed password was stored last and therefore comes first.
        EXPECT_EQ(records[0].passwordData, changed);
        EXPECT_EQ(records[1].passwordData, same);
    }
    // Three rows stored three times are still three rows.
    EXPECT_EQ(Count("tbl_encryption_recovery_passwords"), 4);
}

// The user holds read on the access object, so the call itself is allowed, but has no right on the
// computer. Each of the three rows is then skipped with its own log line.
TEST_F(RecoveryPasswordsTest, AComputerTheUserMayNotSeeGivesNothingAndOneInfoLinePerRow)
{
    rights->Grant(kOther, CEncryptionRecoveryDataManagementMapper::kAccessObject, {true, false});
    for (int i = 1; i <= 3; ++i)
        store->StoreRecoveryPassword(kComputer1, "WS-1", "index-" + std::to_string(i),
                                     Secret(std::to_string(i)));

    std::vector<CRecoveryPasswordRecord> records;
    store->GetRecoveryPasswordsForComputer(audit, kOther, kComputer1, records);

    EXPECT_THAT(records, IsEmpty());
    EXPECT_THAT(audit.entries, IsEmpty());
    const auto lines = DatabaseLog()->Lines();
    EXPECT_EQ(LinesContaining(lines, "GetRecoveryPasswordsForComputer: Skipping"), 3u);
    // The line names the index, the workstation ID, the user and the computer, which is enough to
    // trace a refusal without the password itself.
    EXPECT_EQ(LinesContaining(lines,
                              "GetRecoveryPasswordsForComputer: Skipping recovery password with index "
                              "index-2 for device with workstation ID 'WS-1': user " +
                                  std::string(kOther) + " has no access to device " + kComputer1),
              1u);
}

// Uses a user without a right on the computer, because each row looked at then leaves a log line
// that can be counted. An allowed user would get at most ten records, which would not show how far
// the read went.
TEST_F(RecoveryPasswordsTest, OnlyTheThousandNewestRowsAreLookedAt)
{
    // The oldest row first, then a thousand newer ones.
    Exec(
        {"INSERT INTO tbl_encryption_recovery_passwords (occurred, device_uuid, device_identifier, "
         "password_index, password_data) VALUES ('2024-01-01 00:00:00', " +
             UuidLiteral(std::string(kComputer1)) + ", 'WS-1', 'oldest', 'x')",
         "INSERT INTO tbl_encryption_recovery_passwords (occurred, device_uuid, device_identifier, "
         "password_index, password_data) WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
         "WHERE i < 1000) SELECT '2024-01-02 00:00:00', " +
             UuidLiteral(std::string(kComputer1)) + ", 'WS-1', CONCAT('newer-', i), 'y' FROM n"});
    // Read on the access object lets the call through, and the missing right on the computer makes
    // it skip every row.
    rights->Grant(kOther, CEncryptionRecoveryDataManagementMapper::kAccessObject, {true, false});

    std::vector<CRecoveryPasswordRecord> records;
    store->GetRecoveryPasswordsForComputer(audit, kOther, kComputer1, records);

    const auto lines = DatabaseLog()->Lines();
    EXPECT_EQ(LinesContaining(lines, "GetRecoveryPasswordsForComputer: Skipping"), 1000u);
    // The oldest row has the lowest id, so the limit of 1000 cuts off exactly this one. The space
    // after the name ends the match at the whole index.
    EXPECT_EQ(LinesContaining(lines, "with index oldest "), 0u);
    EXPECT_THAT(records, IsEmpty());
}

// The rows alternate between the computers, with two-6 the last one stored. Ten of the twelve fit,
// so the list ends at one-2, and one-1 and two-1 are left out.
TEST_F(RecoveryPasswordsTest, TwoComputersOfOneWorkstationIDShareTheCapAndGetOneAuditRecordEach)
{
    for (int i = 1; i <= 6; ++i)
    {
        store->StoreRecoveryPassword(kComputer1, "WS-shared", "one-" + std::to_string(i),
                                     Secret("1-" + std::to_string(i)));
        store->StoreRecoveryPassword(kComputer2, "WS-shared", "two-" + std::to_string(i),
                                     Secret("2-" + std::to_string(i)));
    }

    std::vector<CRecoveryPasswordRecord> records;
    store->GetRecoveryPasswordsByWorkstationID(audit, kAdmin, "WS-shared", records);

    EXPECT_THAT(Indexes(records), ElementsAre("two-6", "one-6", "two-5", "one-5", "two-4", "one-4", "two-3",
                                              "one-3", "two-2", "one-2"));
    // The second computer comes first because its row leads the result. Its later rows add no
    // further entry.
    EXPECT_THAT(audit.Targets(), ElementsAre(kComputer2, kComputer1));
    EXPECT_EQ(audit.entries[0].detail, "ICU(4294968444;PC-2;Root\\\\Sales)");
}

// Covers the latest read and the listing for a user who may see only one of two computers. That
// computer has two identifiers, so each call gives two entries for it.
TEST_F(RecoveryPasswordsTest, LatestPasswordsAndTheListingGiveEachVisiblePairOnce)
{
    // Read from a clock of whole seconds, as the stored time is. A finer clock could give
    // 12:00:00.7 here against a stored 12:00:00, and the check below would fail.
    const auto before = boost::posix_time::second_clock::universal_time();
    store->StoreRecoveryPassword(kComputer1, "WS-1", "old", Secret("old"));
    store->StoreRecoveryPassword(kComputer1, "WS-1", "new", Secret("new"));
    store->StoreRecoveryPassword(kComputer1, "WS-1b", "renamed", Secret("renamed"));
    store->StoreRecoveryPassword(kComputer2, "WS-2", "hidden", Secret("hidden"));
    const auto after = boost::posix_time::second_clock::universal_time();
    // The other user sees the first computer only, and not through the root.
    rights->Grant(kOther, CEncryptionRecoveryDataManagementMapper::kAccessObject, {false, true});
    // The flags are read and use. The latest read demands use on the access object, and seeing a
    // computer's rows needs read on that computer.
    rights->Grant(kOther, kComputer1, {true, false});

    Brix::Common::Database::RecoveryPasswordsByDevice latest;
    store->GetLatestRecoveryPasswords(audit, kOther, latest);

    ASSERT_EQ(latest.size(), 2u);
    std::vector<std::string> indexes;
    for (const auto& [device, record] : latest)
    {
        // Both entries have the same key, so the container must allow a computer more than once.
        EXPECT_EQ(device, kComputer1);
        EXPECT_GE(record.occurred, before);
        EXPECT_LE(record.occurred, after);
        indexes.push_back(record.passwordIndex + "@" + record.deviceIdentifier);
    }
    EXPECT_THAT(indexes, UnorderedElementsAre("new@WS-1", "renamed@WS-1b"));
    // Two entries for one computer, as this read audits each row it hands out.
    EXPECT_THAT(audit.Targets(), ElementsAre(kComputer1, kComputer1));
    EXPECT_TRUE(
        DatabaseLog()->Contains("GetLatestRecoveryPasswords: Skipping recovery password for device with "
                                "workstation ID 'WS-2': user " +
                                std::string(kOther) + " has no access to device " + kComputer2));

    audit.entries.clear();
    // The latest read has just logged a skipped row, which would spoil the check that the listing
    // logs none.
    DatabaseLog()->Clear();
    Brix::Common::Database::DeviceIdentifiersByDevice listed;
    store->GetDistinctIDsForRecoveryPassword(audit, kOther, listed);
    EXPECT_THAT(listed, UnorderedElementsAre(std::pair<const std::string, std::string>(kComputer1, "WS-1"),
                                             std::pair<const std::string, std::string>(kComputer1, "WS-1b")));
    ASSERT_EQ(audit.entries.size(), 2u);
    // The leading number differs from the 4294968444 of the password reads by computer and
    // workstation, so a listing can be told apart in the audit log.
    EXPECT_EQ(audit.entries[0].detail, "ICU(4294968459;PC-1;Root\\\\Sales)");
    // The listing leaves out the second computer without a log line, unlike the latest read above.
    EXPECT_FALSE(DatabaseLog()->Contains("Skipping"));
}

// Goes from an empty import, through the same record imported twice, to an import that must fail
// as a whole.
TEST_F(RecoveryPasswordsTest, ImportsStoreEveryRecordInOneTransaction)
{
    std::vector<CRecoveryPasswordRecord> none;
    // An empty list is accepted and stores nothing.
    store->ImportRecoveryPasswords(audit, kAdmin, none);
    EXPECT_EQ(Count("tbl_encryption_recovery_passwords"), 0);

    CRecoveryPasswordRecord record;
    // A leap day with a fraction close to the next second, so rounding would show as 13:14:16. The
    // expected value below is 13:14:15, the fraction being cut off.
    record.occurred = boost::posix_time::ptime(
        boost::gregorian::date(2024, 2, 29),
        boost::posix_time::time_duration(13, 14, 15) + boost::posix_time::microseconds(987654));
    record.deviceUuid = kComputer1;
    record.deviceIdentifier = "WS-1";
    record.passwordIndex = "imported";
    record.passwordData = Secret("imported");
    store->ImportRecoveryPasswords(audit, kAdmin, {record});
    // An import does not look for an equal row, so the second call adds another one and the count
    // becomes 2.
    store->ImportRecoveryPasswords(audit, kAdmin, {record});
    EXPECT_EQ(Count("tbl_encryption_recovery_passwords"), 2);
    // Imports hand out no material, and they leave no audit entries.
    EXPECT_THAT(audit.entries, IsEmpty());

    Brix::Common::Database::RecoveryPasswordsByDevice latest;
    store->GetLatestRecoveryPasswords(audit, kAdmin, latest);
    // Both rows belong to one pair of computer and identifier, so only the later one is returned.
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest.begin()->second.occurred,
              boost::posix_time::ptime(boost::gregorian::date(2024, 2, 29),
                                       boost::posix_time::time_duration(13, 14, 15)));
    EXPECT_EQ(latest.begin()->second.passwordData, record.passwordData);

    // A record that cannot be stored takes the whole import with it, and its
    // error names none of the material.
    CRecoveryPasswordRecord broken = record;
    // An unset time has no date-time form that could be written to the column.
    broken.occurred = boost::posix_time::not_a_date_time;
    try
    {
        // The good record stands first, so if it were committed on its own the count at the end
        // would be 3 and not 2.
        store->ImportRecoveryPasswords(audit, kAdmin, {record, broken});
        // Reached only if the import did not throw. It marks the test as failed and lets the count
        // check below still run.
        ADD_FAILURE() << "the import was stored";
    }
    catch (const std::exception& error)
    {
        // The text of a failed import can end up in logs, so it must not carry the material of
        // either record.
        EXPECT_EQ(std::string(error.what()).find("SECRET-"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Count("tbl_encryption_recovery_passwords"), 2);
}

// Lets the first attempt fail halfway and checks that nothing it collected reaches the caller.
// CReadAttempt describes the same rule: each attempt starts from the caller's list, and delivery
// happens once, after the commit.
TEST_F(RecoveryPasswordsTest, ARepeatedTransactionHandsOutItsRecordsAndAuditRecordsOnce)
{
    // No wait before the repeated attempt; the usual wait again afterwards.
    struct NoRetryWait
    {
        NoRetryWait()
        {
            Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([] {});
        }
        // The wait is a setting shared beyond this test, so the destructor puts the usual one back
        // even if the test is left by an exception.
        ~NoRetryWait() { Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr); }
    } noWait;
    // The second computer's row is stored first and is therefore read last, after both rows of the
    // first computer.
    store->StoreRecoveryPassword(kComputer2, "WS-shared", "two", Secret("two"));
    store->StoreRecoveryPassword(kComputer1, "WS-shared", "one-old", Secret("one-old"));
    store->StoreRecoveryPassword(kComputer1, "WS-shared", "one-new", Secret("one-new"));
    // Starts with one blank entry, to show that a repeated attempt keeps what the caller already
    // held.
    std::vector<CRecoveryPasswordRecord> records(1);
    // The first attempt has taken both rows of the first computer when the
    // question about the second one asks for the transaction again.
    rights->retryOnceAt = kComputer2;

    store->GetRecoveryPasswordsByWorkstationID(audit, kAdmin, "WS-shared", records);

    // The empty index is the entry held beforehand. The three rows follow once each, although the
    // first two were read in both attempts.
    EXPECT_THAT(Indexes(records), ElementsAre("", "one-new", "one-old", "two"));
    // An entry written during the first attempt would make the first computer appear twice.
    EXPECT_THAT(audit.Targets(), ElementsAre(kComputer1, kComputer2));
}

/// Which right each operation demands on the access object: "read", "use"
/// or "" for none.
struct RightsCase
{
    // Used only in failure messages, to name the operation that broke the rule.
    const char* operation;
    // Compared with what the user holds, and also expected as the last word of the refusal
    // message, so its spelling matters.
    const char* demanded;
    // Gets the fixture, the store, the audit log and the user's uuid. The entries below ignore the
    // fixture, and each keeps its own result container.
    std::function<void(RecoveryStoreTest&, CEncryptionRecoveryDataManagementMapper&, CRecordingAuditLog&,
                       const std::string&)>
        call;
};

// Runs ten operations for three users, which makes 30 calls. The two that demand read admit one
// user each, the six that demand use admit one each, and the two listings admit all three, so 14
// calls pass and 16 are refused.
TEST_F(RecoveryPasswordsTest, EachOperationDemandsItsRightOnTheAccessObject)
{
    using Store = CEncryptionRecoveryDataManagementMapper;
    const std::string secret = Secret("guarded");
    // One row in each table gives the reads something to find, so the empty audit log means that
    // the rows were withheld and not that none existed.
    store->StoreRecoveryPassword(kComputer1, "WS-1", "index", secret);
    store->StoreRecoveryData(kComputer1, "WS-1", secret);
    // The imports are called with an empty list, so a refusal depends on the right alone and an
    // allowed call leaves the row count unchanged. A new operation of the store needs an entry
    // here to be covered.
    const std::vector<RightsCase> cases = {
        {"GetRecoveryPasswordsForComputer", "read",
         [](auto&, Store& s, auto& a, const std::string& u)
         {
             std::vector<CRecoveryPasswordRecord> r;
             s.GetRecoveryPasswordsForComputer(a, u, kComputer1, r);
         }},
        {"GetRecoveryPasswordsByWorkstationID", "read",
         [](auto&, Store& s, auto& a, const std::string& u)
         {
             std::vector<CRecoveryPasswordRecord> r;
             s.GetRecoveryPasswordsByWorkstationID(a, u, "WS-1", r);
         }},
        {"GetLatestRecoveryPasswords", "use",
         [](auto&, Store& s, auto& a, const std::string& u)
         {
             Brix::Common::Database::RecoveryPasswordsByDevice r;
             s.GetLatestRecoveryPasswords(a, u, r);
         }},
        {"ImportRecoveryPasswords", "use",
         [](auto&, Store& s, auto& a, const std::string& u) { s.ImportRecoveryPasswords(a, u, {}); }},
        {"GetRecoveryDataForComputer", "use",
         [](auto&, Store& s, auto& a, const std::string& u)
         {
             std::vector<CRecoveryDataRecord> r;
             s.GetRecoveryDataForComputer(a, u, kComputer1, r);
         }},
        {"GetRecoveryDataByWorkstationID", "use",
         [](auto&, Store& s, auto& a, const std::string& u)
         {
             std::vector<CRecoveryDataRecord> r;
             s.GetRecoveryDataByWorkstationID(a, u, "WS-1", r);
         }},
        {"GetLatestRecoveryData", "use",
         [](auto&, Store& s, auto& a, const std::string& u)
         {
             Brix::Common::Database::RecoveryDataByDevice r;
             s.GetLatestRecoveryData(a, u, r);
         }},
        {"ImportRecoveryData", "use",
         [](auto&, Store& s, auto& a, const std::string& u) { s.ImportRecoveryData(a, u, {}); }},
        {"GetDistinctIDsForRecoveryData", "",
         [](auto&, Store& s, auto& a, const std::string& u)
         {
             Brix::Common::Database::DeviceIdentifiersByDevice r;
             s.GetDistinctIDsForRecoveryData(a, u, r);
         }},
        {"GetDistinctIDsForRecoveryPassword", "",
         [](auto&, Store& s, auto& a, const std::string& u)
         {
             Brix::Common::Database::DeviceIdentifiersByDevice r;
             s.GetDistinctIDsForRecoveryPassword(a, u, r);
         }},
    };
    const std::string reader = "7e0d0c11-5b2a-4c3e-8f00-0000000000e1";
    const std::string user = "7e0d0c11-5b2a-4c3e-8f00-0000000000e2";
    const std::string nobody = "7e0d0c11-5b2a-4c3e-8f00-0000000000e3";
    // Each of these two users holds exactly one right, which shows that read does not stand in for
    // use, nor use for read. The third user is granted nothing.
    rights->Grant(reader, Store::kAccessObject, {true, false});
    rights->Grant(user, Store::kAccessObject, {false, true});
    // The second value must use the same words as the demanded field, because the two are compared
    // as text.
    const std::vector<std::pair<std::string, std::string>> users = {
        {reader, "read"}, {user, "use"}, {nobody, ""}};

    for (const auto& c : cases)
        for (const auto& [who, holds] : users)
        {
            // A new log for each call, so an entry can be traced to one operation and user.
            CRecordingAuditLog log;
            // An empty demand admits everyone. Otherwise the right held must be the one demanded,
            // so the third user, who holds \"\", fails for both read and use.
            const bool allowed = std::string(c.demanded).empty() || holds == c.demanded;
            try
            {
                c.call(*this, *store, log, who);
                // A call that returns normally must have been allowed; a missing refusal is
                // reported here and not in the handler.
                EXPECT_TRUE(allowed) << c.operation << " let a user without " << c.demanded << " in";
            }
            catch (const CSecurityException& error)
            {
                // Only the security exception is caught. An error of another type leaves the loop
                // and fails the test.
                EXPECT_FALSE(allowed) << c.operation << ": " << error.what();
                EXPECT_EQ(std::string(error.what()), "AuthorizeUser: User " + who +
                                                         " is not authorized to access object "
                                                         "00000000-0000-0000-7004-000000000045 for: " +
                                                         c.demanded)
                    << c.operation;
            }
            // None of these users may see the computer.
            EXPECT_THAT(log.entries, IsEmpty()) << c.operation;
        }
    // The stores themselves ask for no right at all.
    EXPECT_EQ(Count("tbl_encryption_recovery_passwords"), 1);
}

}  // namespace
}  // namespace Brix::Testing
