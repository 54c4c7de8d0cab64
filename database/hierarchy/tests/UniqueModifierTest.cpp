/*
 * Checks who may hold the working copy of a hierarchy map, and for how long others wait for it. A
 * CUniqueModifier takes it with priority and a CAclBuilder for a rebuild without; both leave the
 * name of their operation on it until they end. Modifiers wait for one another up to a limit,
 * while a rebuild gives way to a modifier with a retry exception. Later tests attach the builder
 * to a transaction work, where further rebuild requests find it again instead of taking the lock a
 * second time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "database/hierarchy/UniqueModifier.h"
#include "database/hierarchy/tests/AclTestHierarchy.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/TransactionWork.h"

namespace
{
using namespace Brix::Testing::Acl;
using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ITransactionCallback;
using ::testing::ThrowsMessage;
using namespace std::chrono_literals;

using CUniqueModifier = CHierarchyMap::CUniqueModifier;
using CAclBuilder = CHierarchyMap::CAclBuilder;

// Holds a published map and its working copy. Modifiers and builders are made on the published
// map, and their effect is read from the working copy.
class UniqueModifierTest : public ::testing::Test
{
protected:
    // The operation now holding the working copy, such as Move computer (priority) or ACL rebuild,
    // and empty text when there is none.
    std::string Running()
    {
        bool priority = false;
        std::string name = tree.workingCopy->GetRunningOperation(priority);
        return name + (priority ? " (priority)" : "");
    }

    CAclTestHierarchy tree;
    // Refers into the tree, so it has to be declared after it.
    CHierarchyMap& published = *tree.published;
};

TEST_F(UniqueModifierTest, ASecondModifierProceedsWhenTheFirstEndsWithinTheWait)
{
    // Far longer than the test holds the first modifier, so the second one cannot give up on a
    // slow machine.
    published.lockWaits.modifier = 30s;
    // Kept in a unique_ptr so the test can end it while the second modifier is waiting.
    auto first = std::make_unique<CUniqueModifier>(published, "Create static group");
    EXPECT_EQ(Running(), "Create static group (priority)");
    std::promise<void> waiting;
    auto second = std::async(std::launch::async,
                             [&]
                             {
                                 // Signalled before the constructor, which blocks. The 50 ms below
                                 // then measure the wait for the lock and not the start of the
                                 // thread.
                                 waiting.set_value();
                                 CUniqueModifier modifier(published, "Move computer");
                                 return Running();
                             });
    waiting.get_future().wait();
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
    first.reset();
    EXPECT_EQ(second.get(), "Move computer (priority)");
    // The name is read while the second modifier is alive; by the time its result arrives, it has
    // ended and cleared the operation.
    EXPECT_EQ(Running(), "");
}

TEST_F(UniqueModifierTest, ASecondModifierGivesUpAfterTheWaitNamingBothOperations)
{
    published.lockWaits.modifier = 100ms;
    CUniqueModifier first(published, "Create static group");
    EXPECT_THAT(
        [&] { CUniqueModifier second(published, "Move computer"); },
        ThrowsMessage<std::runtime_error>("It is not possible to complete 'Move computer' as operation "
                                          "'Create static group' is being processed. Please try again."));
    // The refused modifier left the running one as it was.
    EXPECT_EQ(Running(), "Create static group (priority)");
    EXPECT_FALSE(tree.workingCopy->hierarchyMutex.try_lock());
}

TEST_F(UniqueModifierTest, AModifierThatCannotBringTheWorkingCopyUpToDateReleasesIt)
{
    // Bringing the working copy up to date calls this loader, so the exception leaves the
    // modifier's constructor. The destructor of a half-built modifier does not run, so the lock
    // and the operation name must be released without it.
    published.hierarchyLoader = [](auto&, auto&) { throw std::runtime_error("database is gone"); };
    EXPECT_THAT([&] { CUniqueModifier modifier(published, "Create static group"); },
                ThrowsMessage<std::runtime_error>("database is gone"));
    EXPECT_EQ(Running(), "");
    // Asserted, because a mutex that was not obtained must not be unlocked on the next line.
    ASSERT_TRUE(tree.workingCopy->hierarchyMutex.try_lock());
    tree.workingCopy->hierarchyMutex.unlock();
}

TEST_F(UniqueModifierTest, TheModifierWorksOnACopyOfThePublishedMap)
{
    // Adds the one member expected below; the three groups and two users come with the test
    // hierarchy.
    tree.AddComputer(101, kOffice, 2);
    {
        CUniqueModifier modifier(published, "Move computer");
        ASSERT_EQ(modifier.map, tree.workingCopy.get());
        EXPECT_EQ(modifier.map->groups.size(), 3u);
        EXPECT_EQ(modifier.map->members.size(), 1u);
        EXPECT_EQ(modifier.map->users.size(), 2u);
        EXPECT_EQ(modifier.map->userRights, published.userRights);
        // The copy has its own containers.
        modifier.map->groups.clear();
    }
    // Clearing the groups of the copy left the published ones in place, so readers of the
    // published map do not see a modification under way.
    EXPECT_EQ(published.groups.size(), 3u);
}

TEST_F(UniqueModifierTest, ARebuildGivesWayAtOnceToAModifier)
{
    published.lockWaits.rebuildAttempt = 20ms;
    CUniqueModifier modifier(published, "Import computers");
    // Caught by its type, because the retry exception is what tells the caller to repeat the whole
    // transaction; a plain runtime error would not do here.
    try
    {
        CAclBuilder builder(published, true, false);
        FAIL() << "the builder took the modifier's lock";
    }
    catch (const CDatabaseRetryException& error)
    {
        EXPECT_STREQ(
            error.what(),
            "It is not possible to complete 'ACL rebuild' as operation 'Import computers' is being processed "
            "with priority. To avoid possible transaction collisions this operation needs to be repeated. "
            "Please try again.");
    }
    EXPECT_EQ(Running(), "Import computers (priority)");
}

TEST_F(UniqueModifierTest, ARebuildWaitsForAnotherRebuildUpToItsAttempts)
{
    // Three attempts of 20 ms each give the lower limit of 60 ms checked below.
    published.lockWaits.rebuildAttempt = 20ms;
    published.lockWaits.rebuildAttempts = 3;
    {
        CAclBuilder first(published, true, false);
        EXPECT_EQ(Running(), "ACL rebuild");
        EXPECT_TRUE(first.securityChanged);
        const auto start = std::chrono::steady_clock::now();
        // The running rebuild has no priority, so the second one uses up its attempts and then
        // fails with the plain message, without the advice to repeat the operation.
        EXPECT_THAT([&] { CAclBuilder second(published, true, false); },
                    ThrowsMessage<std::runtime_error>(
                        "It is not possible to complete 'ACL rebuild' as operation 'ACL "
                        "rebuild' is being processed. Please try again."));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    }
    EXPECT_EQ(Running(), "");
    // Would throw if one of the two builders had kept the working copy.
    CUniqueModifier modifier(published, "Create static group");
}

TEST_F(UniqueModifierTest, AddAclUserAsksForARebuildOnlyForANewUser)
{
    CUniqueModifier modifier(published, "Create user context by user uuid");
    // The system user is already among the ACL users, so neither flag is set and no rebuild
    // follows from this call.
    modifier.AddAclUser(CHierarchyMap::kSystemUser);
    EXPECT_FALSE(modifier.aclBuilder->rebuildAcl);
    EXPECT_FALSE(modifier.aclBuilder->securityChanged);
    modifier.AddAclUser(kAnn);
    EXPECT_TRUE(modifier.aclBuilder->rebuildAcl);
    EXPECT_TRUE(modifier.aclBuilder->securityChanged);
    EXPECT_EQ(modifier.map->aclUsers.count(kAnn), 1u);
    // The new user is so far known to the working copy alone.
    EXPECT_EQ(published.aclUsers.count(kAnn), 0u);
}

/// The builder tests that need a transaction work.
class AclRebuildRequestTest : public UniqueModifierTest
{
protected:
    // A database of its own for this suite, since a transaction work needs a connection pool; the
    // tests of the base fixture do without.
    static void SetUpTestSuite() { s_db = new Brix::Testing::CInstalledDatabase("brixaclreq"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    std::unique_ptr<CTransactionWork> Work()
    {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), "AclRebuildRequestTest",
                                                  nullptr, nullptr);
    }
    static Brix::Testing::CInstalledDatabase* s_db;
};

Brix::Testing::CInstalledDatabase* AclRebuildRequestTest::s_db = nullptr;

TEST_F(AclRebuildRequestTest, RequestsOfOneTransactionShareOneBuilder)
{
    auto work = Work();
    // The first request makes the builder, which takes the working copy, and registers it in the
    // work under the fixed callback name. Later requests look it up there.
    published.RequestAclRebuild(*work, ObjectText(1));
    auto builder = work->GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName);
    ASSERT_TRUE(builder);
    EXPECT_EQ(Running(), "ACL rebuild");
    published.RequestAclRebuild(*work, ObjectText(2));
    // An empty text asks for the rebuild but adds no object, so the set below holds only objects 1
    // and 2.
    published.RequestAclRebuild(*work, "");
    EXPECT_EQ(work->GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName), builder);
    EXPECT_TRUE(builder->rebuildAcl);
    EXPECT_TRUE(builder->securityChanged);
    EXPECT_EQ(builder->newObjects, (std::unordered_set<std::string>{ObjectText(1), ObjectText(2)}));
    // A raw pointer for comparing only. A shared one would keep the builder alive and hide whether
    // the work itself holds it.
    const CAclBuilder* held = builder.get();
    builder.reset();
    EXPECT_EQ(Running(), "ACL rebuild");
    EXPECT_EQ(work->GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName).get(), held);
    // The work ends without a commit and drops the last reference to the builder, which releases
    // the working copy.
    work.reset();
    // The builder held the working copy until the transaction went.
    EXPECT_EQ(Running(), "");
}

TEST_F(AclRebuildRequestTest, ARequestWithoutObjectStillAsksForTheRebuild)
{
    auto work = Work();
    published.RequestAclRebuild(*work, "");
    const auto builder = work->GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName);
    ASSERT_TRUE(builder);
    EXPECT_TRUE(builder->rebuildAcl);
    EXPECT_TRUE(builder->newObjects.empty());
}

TEST_F(AclRebuildRequestTest, ARequestInsideAModificationReusesItsBuilderWithoutWaiting)
{
    // A lock attempt would fail at once against the modifier's priority.
    published.lockWaits.rebuildAttempt = 20ms;
    CUniqueModifier modifier(published, "Create static group");
    auto work = Work();
    // Puts the modifier's builder into the work. The request on the next line finds it there and
    // needs no lock, which the modifier already holds.
    modifier.RegisterInTransaction(*work);
    published.RequestAclRebuild(*work, ObjectText(7));
    EXPECT_EQ(work->GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName), modifier.aclBuilder);
    EXPECT_TRUE(modifier.aclBuilder->rebuildAcl);
    EXPECT_TRUE(modifier.aclBuilder->securityChanged);
    EXPECT_EQ(modifier.aclBuilder->newObjects.count(ObjectText(7)), 1u);
    // The callback name can be taken once per work, so a second registration is refused and does
    // not replace the builder.
    EXPECT_THAT(
        [&] { modifier.RegisterInTransaction(*work); },
        ThrowsMessage<std::runtime_error>("AddTransactionCallback: Callback with such name already exist"));
}

TEST_F(AclRebuildRequestTest, ARequestOfAnotherTransactionDuringAModificationAsksForARetry)
{
    published.lockWaits.rebuildAttempt = 20ms;
    CUniqueModifier modifier(published, "Move static group");
    auto work = Work();
    // This work has no builder, so the request has to try for the lock and meets the modifier's
    // priority.
    EXPECT_THROW(published.RequestAclRebuild(*work, ObjectText(3)), CDatabaseRetryException);
    // The failed request left nothing registered, so a later lookup does not find a builder
    // without the lock.
    EXPECT_FALSE(work->GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName));
    EXPECT_EQ(Running(), "Move static group (priority)");
}

TEST_F(AclRebuildRequestTest, ACallbackOfAnotherKindUnderTheBuildersNameIsRefused)
{
    struct COther : ITransactionCallback
    {
        void BeforeCommit(CTransactionWork&) override {}
        void AfterCommit() override {}
        void AfterRollback() override {}
    };
    auto work = Work();
    // Takes the builder's name with a callback of another class. The lookup then throws instead of
    // returning null, which would look like a work without a builder.
    work->AddTransactionCallback(std::make_shared<COther>(), kAclBuilderCallbackName);
    EXPECT_THAT([&] { published.RequestAclRebuild(*work, ""); },
                ThrowsMessage<std::runtime_error>(
                    "GetTransactionCallback: Callback with such type can not be casted"));
    // The refused request leaves no operation running on the working copy.
    EXPECT_EQ(Running(), "");
}

}  // namespace
