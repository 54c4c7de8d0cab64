/*
 * Checks that the transaction builder hands the callbacks set on it to its transaction when Build
 * is called, and that a real transaction then runs them at the right moments. Two tests use a fake
 * transaction that only writes down what is registered, so they need no database. The last one
 * runs transactions on a scratch database through a pool and a manager, once succeeding and once
 * failing, and so needs a reachable server.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/odbc/TransactionBuilder.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/transactions/TransactionManagerOtl.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
namespace
{

using Brix::Common::Database::ITransaction;

/// Records the registrations it receives, by moment, and runs nothing.
class CRecordingTransaction : public ITransaction
{
public:
    // Running does nothing here, so the tests with this class see registrations only, not whether
    // a callback is ever called.
    void Run() override {}
    void RunWith(const Brix::Common::Database::TransactionRunCallback&) override {}
    void MarkAborted() override {}
    bool IsAborted() override { return false; }
    void RegisterOnRunCallback(Brix::Common::Database::TransactionRunCallback c) override { Note("run", c); }
    void RegisterOnBeforeCommitCallback(Brix::Common::Database::TransactionPhaseCallback c) override
    {
        Note("before commit", c);
    }
    void RegisterOnAfterCommitCallback(Brix::Common::Database::TransactionOutcomeCallback c) override
    {
        Note("after commit", c);
    }
    void RegisterOnBeforeRollbackCallback(Brix::Common::Database::TransactionPhaseCallback c) override
    {
        Note("before rollback", c);
    }
    void RegisterOnAfterRollbackCallback(Brix::Common::Database::TransactionPhaseCallback c) override
    {
        Note("after rollback", c);
    }
    void RegisterOnFinishCallback(Brix::Common::Database::TransactionOutcomeCallback c) override
    {
        Note("finish", c);
    }

    // One entry per registration, in the order the calls arrived; the tests compare the whole
    // list, so a moment registered twice would show up too.
    std::vector<std::string> registered;

private:
    // A template because the callback types differ. Each is tested as a bool to tell a set
    // callback from an empty one: an empty run callback is noted as "run (empty)".
    template <class F>
    void Note(const char* moment, const F& callback)
    {
        registered.push_back(std::string(moment) + (callback ? "" : " (empty)"));
    }
};

TEST(TransactionBuilderTest, RegistersWhatWasSetInTheMomentsOrder)
{
    auto transaction = std::make_shared<CRecordingTransaction>();
    auto builder = std::make_shared<CTransactionBuilder>(transaction);
    // With nothing set, Build returns the very transaction it was given and registers nothing, so
    // the list is still empty for the second Build below.
    EXPECT_EQ(builder->Build(), transaction);
    EXPECT_TRUE(transaction->registered.empty());

    Brix::Common::Database::TransactionOutcomeCallback finish = [](ITransaction&, bool) {};
    // The callbacks are set in a scrambled order, finish first, so the expected list can only come
    // from an order that Build itself imposes.
    builder->OnFinish(std::move(finish))
        .OnAfterRollback([](ITransaction&) {})
        .OnBeforeCommit([](ITransaction&) {})
        .OnRun(Brix::Common::Database::TransactionRunCallback{})
        .OnAfterCommit([](ITransaction&, bool) {})
        .OnBeforeRollback([](ITransaction&) {});
    EXPECT_FALSE(finish);  // moved from
    builder->Build();
    // A present but empty callback is handed over too.
    EXPECT_EQ(transaction->registered,
              (std::vector<std::string>{"run (empty)", "before commit", "after commit", "before rollback",
                                        "after rollback", "finish"}));
}

TEST(TransactionBuilderTest, ASecondCallbackForAMomentReplacesTheFirst)
{
    auto transaction = std::make_shared<CRecordingTransaction>();
    CTransactionBuilder builder(transaction);
    auto first = std::make_shared<int>(1);
    std::weak_ptr<int> watch = first;
    // The pointer is moved into the callback, which makes the callback the sole owner of the
    // number; the weak pointer therefore expires exactly when the builder drops the callback.
    builder.OnRun([held = std::move(first)](ITransaction&) {});
    EXPECT_FALSE(watch.expired());
    builder.OnRun([](ITransaction&) {});
    // Checked before Build: the replaced callback, with all it captured, is destroyed by the
    // second OnRun already.
    EXPECT_TRUE(watch.expired());
    builder.Build();
    EXPECT_EQ(transaction->registered, (std::vector<std::string>{"run"}));
}

TEST(TransactionBuilderTest, CallbacksRunAtTheirMomentsOfARealTransaction)
{
    // Declared first so that it is destroyed last, after the pool and the manager that use the
    // database.
    Brix::Testing::CAdminScratchDatabase db;
    Brix::Testing::TestPool test = Brix::Testing::MakePool(db.ConnectionString());
    auto manager =
        std::make_shared<CTransactionManagerOtl>(test.pool, Brix::Common::Kernel::DatabaseType::MySqlOdbc);
    for (const bool fail : {false, true})
    {
        SCOPED_TRACE(fail);
        // The callbacks hold this list by reference, so it is declared before the transaction and
        // outlives it in each round.
        std::vector<std::string> moments;
        auto transaction =
            manager->CreateTransactionBuilder("builder")
                ->OnFinish([&](ITransaction&, bool rolledBack)
                           { moments.push_back(rolledBack ? "finish rolled back" : "finish"); })
                .OnAfterRollback([&](ITransaction&) { moments.push_back("after rollback"); })
                .OnBeforeRollback([&](ITransaction&) { moments.push_back("before rollback"); })
                .OnAfterCommit([&](ITransaction&, bool ok)
                               { moments.push_back(ok ? "after commit" : "commit failed"); })
                .OnBeforeCommit([&](ITransaction&) { moments.push_back("before commit"); })
                .OnRun(
                    [&](ITransaction&)
                    {
                        moments.push_back("run");
                        if (fail)
                            throw std::runtime_error("refused");
                    })
                .Build();
        // The exception thrown in the run callback must still reach the caller of Run after the
        // rollback callbacks have been called.
        if (fail)
            EXPECT_THROW(transaction->Run(), std::runtime_error);
        else
            transaction->Run();
        // A failed run skips both commit moments, and finish is told of the rollback through its
        // flag.
        const std::vector<std::string> expected =
            fail ? std::vector<std::string>{"run", "before rollback", "after rollback", "finish rolled back"}
                 : std::vector<std::string>{"run", "before commit", "after commit", "finish"};
        EXPECT_EQ(moments, expected);
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl
