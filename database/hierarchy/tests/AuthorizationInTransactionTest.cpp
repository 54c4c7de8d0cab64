/*
 * Checks which map answers an authorization question asked inside a transaction. Without a builder
 * registered on the transaction the published map decides; with one, its working copy decides and
 * objects created in the transaction pass for everyone. The builder is found among the
 * transaction's callbacks by name, so what it knows ends with that transaction. Each test gets a
 * fresh tree with one read grant, while the database is shared.
 */
#include <gtest/gtest.h>

#include "database/hierarchy/UniqueModifier.h"
#include "database/hierarchy/tests/AccessTree.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/SecurityException.h"

namespace
{
using namespace Brix::Testing::AccessTree;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ITransactionCallback;

const std::string kNewObject = "00000000-0000-0000-0000-0000000000ee";

/// The transactions run on a real database; the checks themselves read no
/// table, so an empty scratch database serves.
class AuthorizationInTransactionTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_database = new Brix::Testing::CPooledScratchDatabase("brixauthz"); }
    static void TearDownTestSuite() { delete s_database; }

    void SetUp() override
    {
        // The grant must come before BuildRights, which makes the rights table the checks read.
        tree.Grant(kAlice, Read(kA, kGroups));
        tree.BuildRights();
    }

    // Each call gives a separate unit of work, owned by the caller. The tests let it go out of
    // scope without committing.
    static std::unique_ptr<CTransactionWork> Work()
    {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_database->Pool(),
                                                  "authorization test", nullptr, nullptr);
    }

    static Brix::Testing::CPooledScratchDatabase* s_database;
    CAccessTree tree;
};

Brix::Testing::CPooledScratchDatabase* AuthorizationInTransactionTest::s_database = nullptr;

TEST_F(AuthorizationInTransactionTest, WithoutABuilderThePublishedMapDecides)
{
    auto work = Work();
    EXPECT_TRUE(tree.map.IsUserAuthorized(*work, kAlice, kA1, true, false, false));
    EXPECT_FALSE(tree.map.IsUserAuthorized(*work, kAlice, kA1, false, false, true));
    // An object nobody knows is simply refused, whereas the user without any grant in the next
    // check makes the call throw.
    EXPECT_FALSE(tree.map.IsUserAuthorized(*work, kAlice, kNewObject, true, false, false));
    EXPECT_THROW(tree.map.IsUserAuthorized(*work, kBob, kA1, true, false, false),
                 Brix::Common::Security::CSecurityException);
}

TEST_F(AuthorizationInTransactionTest, ObjectsCreatedInTheTransactionPassForEveryoneUntilItEnds)
{
    {
        auto work = Work();
        // This request puts the builder on the transaction and marks the object as new.
        tree.map.RequestAclRebuild(*work, kNewObject);
        EXPECT_TRUE(tree.map.IsUserAuthorized(*work, kAlice, kNewObject, true, true, true));
        // Bob passes here although he has no grant, so new objects must be looked up before the
        // user is.
        EXPECT_TRUE(tree.map.IsUserAuthorized(*work, kBob, kNewObject, true, true, true));
        // Everything else on the working copy, as published before.
        EXPECT_TRUE(tree.map.IsUserAuthorized(*work, kAlice, kA1, true, false, false));
        EXPECT_FALSE(tree.map.IsUserAuthorized(*work, kAlice, kB, true, false, false));
        // The overload without a transaction asks the published map, which knows nothing of the
        // new object.
        EXPECT_FALSE(tree.map.IsUserAuthorized(kAlice, kNewObject, true, false, false));
    }
    // The first transaction is gone, and its list of new objects with it, so the same question is
    // refused again.
    auto work = Work();
    EXPECT_FALSE(tree.map.IsUserAuthorized(*work, kAlice, kNewObject, true, false, false));
}

TEST_F(AuthorizationInTransactionTest, InsideAUniqueModifierTheWorkingCopyDecides)
{
    // Declared before the transaction and thus destroyed after it, so the modifier outlives the
    // work it is registered in.
    CHierarchyMap::CUniqueModifier modifier(tree.map, "Authorization test");
    auto work = Work();
    modifier.RegisterInTransaction(*work);
    // Rights the working copy holds but the published map does not.
    auto rights = std::make_shared<CHierarchyMap::UserRights>(*modifier.map->userRights);
    (*rights)[kAlice][1][kGroups] = 3;
    // A changed copy replaces the table instead of an edit in place, so a table shared with the
    // published map would stay untouched. Level 3 is write, which the next two checks expect in
    // the working copy alone.
    modifier.map->userRights = rights;
    modifier.aclBuilder->newObjects.insert(kNewObject);

    EXPECT_TRUE(tree.map.IsUserAuthorized(*work, kAlice, kB, false, false, true));
    EXPECT_FALSE(tree.map.IsUserAuthorized(kAlice, kB, false, false, true));
    EXPECT_TRUE(tree.map.IsUserAuthorized(*work, kBob, kNewObject, true, false, false));
    // Being let through to the new object doesn't make Bob a known user: any other object still
    // throws for him.
    EXPECT_THROW(tree.map.IsUserAuthorized(*work, kBob, kB, true, false, false),
                 Brix::Common::Security::CSecurityException);
}

TEST_F(AuthorizationInTransactionTest, AnotherCallbackUnderTheBuilderNameIsRefused)
{
    struct CForeign : ITransactionCallback
    {
        void BeforeCommit(CTransactionWork&) override {}
        void AfterCommit() override {}
        void AfterRollback() override {}
    };
    auto work = Work();
    // The name is the key the map looks its builder up by, so the lookup finds this object and
    // then fails to cast it. The failure must surface; falling back to the published map would
    // hide it.
    work->AddTransactionCallback(std::make_shared<CForeign>(), "CHierarchyMap::CAclBuilder");
    try
    {
        tree.map.IsUserAuthorized(*work, kAlice, kA1, true, false, false);
        FAIL() << "a foreign callback was taken for the access list builder";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "GetTransactionCallback: Callback with such type can not be casted");
    }
}

}  // namespace
