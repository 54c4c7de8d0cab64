#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/hierarchy/SubtypeAccessType.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/hierarchy/tests/QueryTree.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/SecurityException.h"

namespace
{
using namespace Brix::Testing::QueryTree;
using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ITransactionCallback;

TEST(HomeGroupTest, SubtypeAccessTypesReplaceTheLastDigitsOfTheirFamily)
{
    const std::vector<std::tuple<std::int32_t, std::int32_t, std::string>> cases = {
        {40, 7, "00000000-0000-0000-7004-000000001007"},
        {50, 12, "00000000-0000-0000-7004-000000002012"},
        {60, 0, "00000000-0000-0000-7004-000000003000"},
        {60, 123456, "00000000-0000-0000-7004-000000123456"},
        {40, -1, ""},
        {80, 3, ""},
    };
    for (const auto& [type, subtype, accessType] : cases)
        EXPECT_EQ(GetSubtypeAccessType(type, subtype), accessType) << type << "/" << subtype;
}

const std::string kServerTaskSeven = "00000000-0000-0000-7004-000000001007";
const std::string kPolicies = "00000000-0000-0000-7004-000000000022";
const std::string kClientTasks = "00000000-0000-0000-7004-000000000018";
constexpr std::int32_t kServerTask = 40;
constexpr std::int32_t kPolicy = 80;

CUserSecurity::CAccessTypeRight Right(const std::string& group, const std::string& accessType, bool read,
                                      bool use, bool write)
{
    return {U(group), U(accessType), read, use, write};
}

/// A user without a home group. Berlin holds write on the server tasks of
/// subtype 7, Europe use on them; for policies Europe holds write once and
/// Asia twice (policies and client tasks), Tokyo read.
CUserSecurity::CUser DerivingUser()
{
    CUserSecurity::CUser user;
    user.userUuid = U(kBerlinReader);
    user.accessTypeRights = {
        Right(kBerlin, kServerTaskSeven, false, false, true),
        Right(kEurope, kServerTaskSeven, false, true, false),
        Right(kEurope, kPolicies, false, false, true),
        Right(kAsia, kPolicies, false, false, true),
        Right(kAsia, kClientTasks, false, false, true),
        Right(kTokyo, kPolicies, true, false, false),
    };
    return user;
}

struct HomeCase
{
    std::optional<std::string> accessType;
    std::optional<std::int32_t> objectType;
    std::optional<std::int32_t> subtype;
    /// Which level flag is asked for: 'r', 'u' or 'w'.
    char level;
    std::string group;
};

TEST(HomeGroupTest, DerivedHomeGroupIsWhereAQualifyingRightOnAGoverningAccessTypeIsHeld)
{
    const std::vector<HomeCase> cases = {
        // The subtype's own access type decides when it gives a group.
        {std::nullopt, kServerTask, 7, 'w', kBerlin},
        {std::nullopt, kServerTask, 7, 'u', kEurope},
        // Nothing on it qualifies, nor on the fixed access type of subtype 7.
        {std::nullopt, kServerTask, 7, 'r', ""},
        // Europe and Asia qualify for policies; Asia holds more qualifying rights.
        {std::nullopt, kPolicy, 0, 'w', kAsia},
        {kPolicies, std::nullopt, std::nullopt, 'w', kAsia},
        {kPolicies, std::nullopt, std::nullopt, 'r', kTokyo},
        // The access type text counts beside the object's access types.
        {kServerTaskSeven, kPolicy, 0, 'u', kEurope},
        // Without an access type and without both numbers nothing is derived.
        {std::nullopt, std::nullopt, std::nullopt, 'w', ""},
        {std::nullopt, kPolicy, std::nullopt, 'w', ""},
        {std::nullopt, std::nullopt, 0, 'w', ""},
    };
    const CStaticObjectTypeIdentifierTable catalogue;
    const CUserSecurity::CUser user = DerivingUser();
    for (const auto& c : cases)
        EXPECT_EQ(CHierarchyMap::GetHomeGroupInternal(user, catalogue, c.accessType, c.objectType, c.subtype,
                                                      c.level == 'r', c.level == 'u', c.level == 'w'),
                  c.group)
            << c.accessType.value_or("-") << " " << c.objectType.value_or(-1) << "/" << c.subtype.value_or(-1)
            << " " << c.level;
}

TEST(HomeGroupTest, EqualCountsGoToTheFirstCandidateAndAnExplicitHomeGroupAlwaysWins)
{
    const CStaticObjectTypeIdentifierTable catalogue;
    CUserSecurity::CUser user;
    user.accessTypeRights = {Right(kTokyo, kPolicies, false, false, true),
                             Right(kAsia, kPolicies, false, false, true)};
    // Candidates are taken in uuid order: Asia before Tokyo.
    EXPECT_EQ(CHierarchyMap::GetHomeGroupInternal(user, catalogue, kPolicies, std::nullopt, std::nullopt,
                                                  false, false, true),
              kAsia);
    user.homeGroup = U(kLost);
    EXPECT_EQ(CHierarchyMap::GetHomeGroupInternal(user, catalogue, std::nullopt, std::nullopt, std::nullopt,
                                                  false, false, false),
              kLost);
}

/// The tree with the deriving user in place of the Berlin reader.
struct HomeTree : CQueryTree
{
    HomeTree()
    {
        map.LazyLoadHierarchy();
        map.users[kBerlinReader] = std::make_shared<CUserSecurity::CUser>(DerivingUser());
    }
};

TEST(HomeGroupTest, PublishedHomeGroupAsksForWriteThenUseThenRead)
{
    HomeTree tree;
    EXPECT_EQ(tree.map.GetHomeGroup(kBerlinReader, std::nullopt, kServerTask, 7), kBerlin);
    // No one holds write or use on policies in Tokyo, but read is enough when nothing stronger exists.
    tree.map.users[kBerlinReader]->accessTypeRights = {Right(kTokyo, kPolicies, true, false, false)};
    EXPECT_EQ(tree.map.GetHomeGroup(kBerlinReader, kPolicies, std::nullopt, std::nullopt), kTokyo);
    EXPECT_EQ(tree.map.GetHomeGroup(kBerlinReader, std::nullopt, std::nullopt, std::nullopt), "");
    try
    {
        tree.map.GetHomeGroup(kUnknownUser, kPolicies, kPolicy, 0);
        FAIL() << "an unknown user got a home group";
    }
    catch (const CSecurityException& error)
    {
        EXPECT_STREQ(error.what(), "GetHomeGroupInternal: unknown user");
    }
    EXPECT_TRUE(tree.Unlocked());
}

/// A callback of another kind under the access list builder's name.
class CForeignCallback : public ITransactionCallback
{
public:
    void BeforeCommit(CTransactionWork&) override {}
    void AfterCommit() override {}
    void AfterRollback() override {}
};

class HomeGroupInTransactionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new Brix::Testing::CPooledScratchDatabase("brixhome"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    static Brix::Testing::CPooledScratchDatabase* s_db;
};

Brix::Testing::CPooledScratchDatabase* HomeGroupInTransactionTest::s_db = nullptr;

TEST_F(HomeGroupInTransactionTest, WithoutABuilderThePublishedMapAnswers)
{
    HomeTree tree;
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "home group", nullptr, nullptr);
    EXPECT_EQ(tree.map.GetHomeGroup(work, kBerlinReader, std::nullopt, kServerTask, 7), kBerlin);
    EXPECT_THROW(tree.map.GetHomeGroup(work, kUnknownUser, std::nullopt, kServerTask, 7), CSecurityException);

    work.AddTransactionCallback(std::make_shared<CForeignCallback>(), "CHierarchyMap::CAclBuilder");
    try
    {
        tree.map.GetHomeGroup(work, kBerlinReader, std::nullopt, kServerTask, 7);
        FAIL() << "a foreign callback was taken for the access list builder";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "GetTransactionCallback: Callback with such type can not be casted");
    }
    EXPECT_TRUE(tree.Unlocked());
}

TEST_F(HomeGroupInTransactionTest, InsideAModificationTheWorkingCopysUncommittedRightsAnswer)
{
    auto workingCopy = std::make_shared<CHierarchyMap>(nullptr, nullptr);
    CQueryTree tree;
    CHierarchyMap published(workingCopy, nullptr);
    published.hierarchyLoader = tree.map.hierarchyLoader;
    published.dynamicGroupTemplatesLoader = tree.map.dynamicGroupTemplatesLoader;
    published.usersLoader = tree.map.usersLoader;
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "home group", nullptr, nullptr);
        CHierarchyMap::CUniqueModifier modifier(published, "Modify home group");
        modifier.RegisterInTransaction(work);
        // The modification gives the user new rights in its working copy
        // only, and a user the published map does not know.
        auto changed = std::make_shared<CUserSecurity::CUser>(DerivingUser());
        modifier.map->users[kBerlinReader] = changed;
        modifier.map->users[kUnknownUser] = std::make_shared<CUserSecurity::CUser>(DerivingUser());
        EXPECT_EQ(published.GetHomeGroup(work, kBerlinReader, std::nullopt, kServerTask, 7), kBerlin);
        EXPECT_EQ(published.GetHomeGroup(work, kUnknownUser, std::nullopt, kServerTask, 7), kBerlin);
        modifier.map->users.erase(kNoRights);
        EXPECT_THROW(published.GetHomeGroup(work, kNoRights, std::nullopt, kServerTask, 7),
                     CSecurityException);
        // The transaction holds the working copy only: readers of the
        // published map go on and see the rights from before.
        EXPECT_EQ(published.GetHomeGroup(kBerlinReader, std::nullopt, kServerTask, 7), "");
        EXPECT_THROW(published.GetHomeGroup(kUnknownUser, std::nullopt, kServerTask, 7), CSecurityException);
    }
}

}  // namespace
