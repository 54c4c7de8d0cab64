/*
 * Exercises the table that decides configuration engine operations by the rights in an identity
 * text and by who opened the transaction. Each test builds tables through Make, which ties them to
 * the fixture's clock, audit list and line log, and sends notices through Check. Time moves only
 * when a test advances the fixture's clock, so idle limits can be met to the nanosecond. A
 * transaction is opened with kind 3, used by its owner, and ended with kind 5 or by inactivity;
 * log lines and audit entries show the effects beside the decision.
 */
#include "kernel/modhost/ConfigEngineTransactions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <semaphore>
#include <vector>

#include "kernel/testing/WaitUntil.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace std::chrono_literals;

constexpr std::uint32_t kAllowed = 0;
constexpr std::uint32_t kDenied = 1;

/// Keeps the lines written from any thread.
class CLineLog : public Products::Common::Brix::TraceLog::ILogger
{
public:
    void Write(const std::string& text, int level, const std::string& name) override
    {
        // Both overloads end in the one place that takes the lock; level and name are dropped.
        Write(text, level, name, false);
    }
    void Write(const std::string& text, int, const std::string&, bool) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(text);
    }
    int GetLevel() const override { return 0; }
    void Flush() override {}
    Counters GetCounters() const override { return {}; }

    // Returns a copy, because the closer thread may append while a test compares.
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool Has(const std::string& line) const
    {
        // Works on the copy from Lines instead of locking here as well: std::mutex is not
        // recursive, so holding it across that call would be an error. A line has to match in
        // full.
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class ConfigEngineTransactionsTest : public ::testing::Test
{
protected:
    std::shared_ptr<CConfigEngineTransactions> Make(bool closer = true, bool ownerCheck = true,
                                                    bool audit = true)
    {
        CConfigEngineTransactions::Options options;
        options.closer = closer;
        options.ownerCheck = ownerCheck;
        // Reads the fixture's time at each call, so a test can move it after the table is built.
        // Clock and audit callback capture the fixture, which therefore has to outlive the table's
        // use of them.
        options.clock = [this] { return now; };
        if (audit)
        {
            options.audit = [this](const std::string& user, bool granted)
            { audits.emplace_back(user, granted); };
        }
        return std::make_shared<CConfigEngineTransactions>(std::move(options), log);
    }

    static std::uint32_t Check(CConfigEngineTransactions& table, const char* identity,
                               std::uint64_t transaction, std::uint32_t kind)
    {
        TransactionNotice notice;
        notice.identity = identity;
        notice.transaction = transaction;
        notice.kind = kind;
        // Neither kAllowed nor kDenied, so a decision that the table leaves unwritten fails either
        // comparison.
        std::uint32_t decision = 7;
        table.CheckTransactionOperation(notice, decision);
        return decision;
    }

    // Starts at 1000 hours, which leaves room to subtract an idle limit without going below the
    // clock's zero.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    std::shared_ptr<CLineLog> log = std::make_shared<CLineLog>();
    std::vector<std::pair<std::string, bool>> audits;
};

TEST_F(ConfigEngineTransactionsTest, DecidesEveryKindByRightsAndOwnership)
{
    // Transaction 9 is open and belongs to "alice".
    const struct
    {
        // The user name, then the rights, each ended by ";", with "-" for one not held. A right
        // counts wherever it stands, as in "alice;PW;".
        const char* identity;
        // 0 means outside any transaction.
        std::uint64_t transaction;
        std::uint32_t kind;
        std::uint32_t decision;
        // User and outcome of each expected audit entry; an empty list means that the check must
        // leave none.
        std::vector<std::pair<std::string, bool>> audits;
    } cases[] = {
        // Kind 0 reads: outside a transaction only with a settings right.
        {"alice;-;-;SR;-;", 0, 0, kAllowed, {}},
        {"alice;-;-;-;SW;", 0, 0, kAllowed, {}},
        {"alice;PR;PW;-;-;", 0, 0, kDenied, {}},
        {"alice;PR;-;-;-;", 9, 0, kAllowed, {}},
        {"bob;PR;PW;SR;SW;", 9, 0, kDenied, {}},
        {"alice;-;-;-;-;", 9, 0, kDenied, {}},
        // Kind 1 writes: audited only outside a transaction.
        {"alice;-;-;-;SW;", 0, 1, kAllowed, {{"alice", true}}},
        {"alice;PR;PW;SR;-;", 0, 1, kDenied, {{"alice", false}}},
        {"alice;PW;", 9, 1, kAllowed, {}},
        {"bob;PW;", 9, 1, kDenied, {}},
        // Kind 2 only outside a transaction.
        {"alice;PR;", 0, 2, kAllowed, {}},
        {"alice;-;-;-;-;", 0, 2, kDenied, {}},
        {"alice;PR;PW;SR;SW;", 9, 2, kDenied, {}},
        // Kind 4 needs SW and ownership and is always audited.
        {"alice;-;-;-;SW;", 9, 4, kAllowed, {{"alice", true}}},
        {"bob;-;-;-;SW;", 9, 4, kDenied, {{"bob", false}}},
        {"alice;PR;PW;SR;-;", 9, 4, kDenied, {{"alice", false}}},
        // Kind 5 by anyone but the owner is refused.
        {"bob;PR;PW;SR;SW;", 9, 5, kDenied, {}},
        // Kinds above 5, a text without ";" and an absent identity.
        {"alice;PR;PW;SR;SW;", 0, 6, kDenied, {}},
        {"alicePRPWSRSW", 0, 2, kDenied, {}},
        {nullptr, 0, 2, kDenied, {}},
        {";PR;PW;SR;SW;", 0, 2, kDenied, {}},
        {"alice;P", 0, 2, kDenied, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.identity == nullptr ? "(none)" : c.identity) + " kind " +
                     std::to_string(c.kind) + " in " + std::to_string(c.transaction));
        // A new table for each case, so that no case sees transactions or owners left by an
        // earlier one.
        auto table = Make();
        // Kind 3 opens transaction 9 for alice. The ownership cases mean nothing without it, hence
        // the assertion that ends the test.
        ASSERT_EQ(Check(*table, "alice;PR;", 9, 3), kAllowed);
        audits.clear();
        // Rights and ownership are both needed inside a transaction: bob with all four rights is
        // refused a read in 9, and so is alice, the owner, without any right.
        EXPECT_EQ(Check(*table, c.identity, c.transaction, c.kind), c.decision);
        EXPECT_EQ(audits, c.audits);
    }
}

TEST_F(ConfigEngineTransactionsTest, OpensRenewsAndClosesTransactionsWithTheirLines)
{
    auto table = Make();
    // A step outside any transaction changes nothing and writes nothing.
    EXPECT_EQ(Check(*table, "alice;SW;", 0, 3), kAllowed);
    EXPECT_EQ(table->CountUserTransactions("alice"), 0u);
    EXPECT_TRUE(log->Lines().empty());

    EXPECT_EQ(Check(*table, "alice;SW;", 4, 3), kAllowed);
    EXPECT_EQ(Check(*table, "alice;SW;", 5, 3), kAllowed);
    // A second open of a number keeps its first owner.
    EXPECT_EQ(Check(*table, "bob;SW;", 4, 3), kAllowed);
    EXPECT_EQ(Check(*table, "bob;SW;", 4, 1), kDenied);
    // The count goes by owner: 4 and 5 are alice's, and bob's repeated open of 4 adds nothing to
    // his.
    EXPECT_EQ(table->CountUserTransactions("alice"), 2u);
    EXPECT_EQ(table->CountUserTransactions("bob"), 0u);

    // The refused close leaves 4 open, so alice's own close right after it still succeeds.
    EXPECT_EQ(Check(*table, "bob;SW;", 4, 5), kDenied);
    EXPECT_EQ(Check(*table, "alice;SW;", 4, 5), kAllowed);
    EXPECT_EQ(Check(*table, "alice;SW;", 5, 5), kAllowed);
    EXPECT_EQ(table->CountUserTransactions("alice"), 0u);
    // Closed numbers have no owner any more.
    EXPECT_EQ(Check(*table, "alice;SW;", 4, 1), kDenied);

    // The repeated open of 4 writes its "created" line once more, although the owner stays the
    // same. Refusals name the transaction and the kind.
    EXPECT_EQ(log->Lines(), (std::vector<std::string>{
                                "CE2 Transaction 4 created.", "CE2 Transaction 5 created.",
                                "CE2 Transaction 4 created.", "CE2 Transaction 4 operation 1 denied.",
                                "CE2 Transaction 4 operation 5 denied.", "CE2 Transaction 4 closed.",
                                "CE2 Transaction 5 closed.", "CE2 Transaction 4 operation 1 denied."}));
}

TEST_F(ConfigEngineTransactionsTest, AUserMayHoldOneTransactionMoreThanTheLimit)
{
    auto table = Make();
    for (std::uint64_t number = 1; number <= 1000; ++number)
    {
        ASSERT_EQ(Check(*table, "alice;PR;", number, 3), kAllowed);
    }
    // With 1000 held, one more open still passes and brings the count to 1001; with 1001 held, the
    // next is refused.
    EXPECT_EQ(Check(*table, "alice;PR;", 1001, 3), kAllowed);
    EXPECT_EQ(table->CountUserTransactions("alice"), 1001u);
    EXPECT_EQ(Check(*table, "alice;PR;", 1002, 3), kDenied);
    EXPECT_EQ(log->Lines().back(), "CE2 Transaction 1002 operation 3 denied.");
    // Others are not held to alice's count.
    EXPECT_EQ(Check(*table, "bob;PR;", 1002, 3), kAllowed);
}

TEST_F(ConfigEngineTransactionsTest, FlagsAndAuditCallbackNeverTurnTheCheckOff)
{
    const struct
    {
        bool closer;
        bool ownerCheck;
        bool audit;
    } cases[] = {{false, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.closer) + std::to_string(c.ownerCheck) + std::to_string(c.audit));
        auto table = Make(c.closer, c.ownerCheck, c.audit);
        audits.clear();
        EXPECT_EQ(Check(*table, "mallory;-;-;-;-;", 0, 1), kDenied);
        EXPECT_EQ(Check(*table, nullptr, 0, 0), kDenied);
        EXPECT_EQ(Check(*table, "mallory;-;-;SR;-;", 0, 4), kDenied);
        EXPECT_EQ(Check(*table, "alice;-;-;-;SW;", 0, 1), kAllowed);
        // Three of the four notices are audited whatever their outcome: the two of kind 1 outside
        // a transaction and the one of kind 4. The read of kind 0 leaves no entry.
        EXPECT_EQ(audits.size(), c.audit ? 3u : 0u);
    }
}

TEST_F(ConfigEngineTransactionsTest, ClosesTransactionsIdleForLongerThanTheLimit)
{
    auto table = Make();
    std::vector<std::string> requests;
    auto send = [&](const std::string& request) { requests.push_back(request); };
    ASSERT_EQ(Check(*table, "alice;PR;", 7, 3), kAllowed);
    ASSERT_EQ(Check(*table, "alice;PR;", 8, 3), kAllowed);

    // The read after 30 minutes renews 8 but not 7, so another 30 minutes later 7 has been idle
    // for 60 minutes and 8 for 30.
    now += 30min;
    ASSERT_EQ(Check(*table, "alice;PR;", 8, 0), kAllowed);  // renews 8
    now += 30min;
    // Transaction 7 has been idle for exactly the limit: it stays.
    EXPECT_EQ(table->CloseInactiveTransactions(60min, send), 0u);
    now += 1ns;
    EXPECT_EQ(table->CloseInactiveTransactions(60min, send), 1u);
    // The request goes out as a text, and the table drops the transaction at once without waiting
    // for an answer, as the count below shows.
    EXPECT_EQ(requests, std::vector<std::string>{
                            R"({"method":"_CE.rpc_api.transaction_close","params":{"transaction_id":7}})"});
    EXPECT_TRUE(log->Has("CE2 Transaction 7 closed due to inactivity."));
    EXPECT_EQ(table->CountUserTransactions("alice"), 1u);

    // 8 was last used 30 minutes and 1 ns ago; with these 31 minutes it is past the limit of 60.
    now += 31min;
    // An empty send function is accepted: the transaction is dropped and no request is sent.
    EXPECT_EQ(table->CloseInactiveTransactions(60min, {}), 1u);
    EXPECT_EQ(table->CountUserTransactions("alice"), 0u);
}

TEST_F(ConfigEngineTransactionsTest, CloserLogsEveryPassAndStopsWhenAsked)
{
    auto table = Make();
    ASSERT_EQ(Check(*table, "alice;PR;", 3, 3), kAllowed);
    // One permit lets the closer make one pass, so the test sets the pace instead of a timer.
    std::counting_semaphore<> ticks(0);
    table->StartCloser([&] { return table->CloseInactiveTransactions(60min, {}); },
                       [&](std::stop_token stop)
                       {
                           // Polls instead of blocking, because a stop request does not wake a
                           // thread that waits in acquire. Returning false ends the closer.
                           while (!ticks.try_acquire())
                           {
                               if (stop.stop_requested())
                               {
                                   return false;
                               }
                               std::this_thread::yield();
                           }
                           return true;
                       });
    ticks.release();
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return log->Has("Closed 0 inactive transactions."); }));
    // The line with the count shows that the first pass is over, so its thread is no longer
    // reading the clock. The release below makes the new time visible to the next pass.
    now += 61min;
    ticks.release();
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return log->Has("Closed 1 inactive transactions."); }));
    // The closer's functions refer to the local ticks and table, so it has to end before they go
    // out of scope.
    table->StopCloser();
    EXPECT_EQ(table->CountUserTransactions("alice"), 0u);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
