// The access visibility fixture built through the security store's mapper
// (see VisibilityWorld.h): the access list table and the answers of the
// users' security contexts must be those the fixture works out by hand for
// the seeded rows, and a revoked grant or a removed user must change them at
// commit, for exactly the users the operation reports as affected.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/hierarchy/testing/VisibilityLines.h"
#include "database/mappers/securitymanagement/tests/VisibilityWorld.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/security/UserContext.h"

namespace
{

using namespace Brix::Testing;
using Rights = CVisibilityFixture::Rights;
using Mapper = CMapperVisibilityWorld::Mapper;
constexpr const char* kSystemUser = CMapperVisibilityWorld::kSystemUser;

/// The flags a context's user answers for each right asked alone.
std::string AnsweredFlags(const CMapperVisibilityWorld& world, const std::string& user,
                          const std::string& object)
{
    const auto account = world.Context(user)->GetUser();
    const std::string uuid = world.fixture.UuidText(object);
    return RightsFlags(account->IsAuthorized(uuid, 0), account->IsAuthorized(uuid, 1),
                       account->IsAuthorized(uuid, 2));
}

/// The expected access list lines of the fixture with some rows changed:
/// `change` returns false for a row that must be gone and may alter the
/// others.
std::vector<std::string> ExpectedAclAfter(const CVisibilityFixture& fixture,
                                          const std::function<bool(Rights&)>& change)
{
    CVisibilityFixture changed = fixture;
    std::vector<Rights> kept;
    for (auto row : changed.acl)
        if (change(row))
            kept.push_back(row);
    changed.acl = kept;
    return ExpectedAclLines(changed, [](const Rights&) { return true; });
}

std::vector<std::string> AllExpected(const CVisibilityFixture& fixture)
{
    return ExpectedAclLines(fixture, [](const Rights&) { return true; });
}

/// One world, built once, for the checks that only read it.
class MapperVisibilityTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        try
        {
            s_world = new CMapperVisibilityWorld("brixsmvisibility");
        }
        catch (const std::exception& error)
        {
            s_error = error.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_world, nullptr) << "building the fixture through the mapper failed: " << s_error;
    }

    static CMapperVisibilityWorld& World() { return *s_world; }

    static inline CMapperVisibilityWorld* s_world = nullptr;
    static inline std::string s_error;
};

TEST_F(MapperVisibilityTest, AccessListHoldsTheFixturesRows)
{
    const std::string differences = LineDifferences(World().ReadAcl(), AllExpected(World().fixture));
    EXPECT_TRUE(differences.empty()) << "tbl_objects_acl" << differences;
}

TEST_F(MapperVisibilityTest, SecurityContextsAnswerAsTheFixture)
{
    for (const auto& row : World().fixture.authorized)
        EXPECT_EQ(AnsweredFlags(World(), row.user, row.object), RightsFlags(row.read, row.use, row.write))
            << row.user << " on " << row.object;
}

TEST_F(MapperVisibilityTest, HomeGroupsAsTheFixture)
{
    // carol's was set by the mapper; the others follow from the rights it
    // granted.
    for (const auto& home : World().fixture.homeGroups)
        EXPECT_EQ(World().groups->GetHomeGroup(World().fixture.UuidText(home.user), home.accessType,
                                               home.objectType, home.objectSubtype),
                  home.expected)
            << home.user << " " << home.accessType.value_or("-") << " " << home.objectType.value_or(-1) << " "
            << home.objectSubtype.value_or(-1);
}

TEST_F(MapperVisibilityTest, ContextsComeFromTheRoadTheUserTook)
{
    // bob's account was made by his domain log-in, dave logged in with his
    // password; erin never logged in, so she is in no access list.
    EXPECT_TRUE(World().Context("bob")->GetUser()->IsDomainUser());
    EXPECT_FALSE(World().Context("dave")->GetUser()->IsDomainUser());
    EXPECT_EQ(World().Context("dave")->GetUserUuid(), World().fixture.UuidText("dave"));
    for (const auto& user : World().fixture.users)
        EXPECT_FALSE(World().Context(user.name)->GetUser()->IsInvalidated()) << user.name;
}

/// A world of its own for every change.
class MapperVisibilityChangeTest : public ::testing::Test
{
protected:
    void SetUp() override { m_world = std::make_unique<CMapperVisibilityWorld>("brixsmvischange"); }

    CMapperVisibilityWorld& World() { return *m_world; }
    const CVisibilityFixture& Fixture() { return m_world->fixture; }
    std::vector<Mapper::Uuid> Uuids(const std::vector<std::string>& names)
    {
        std::vector<Mapper::Uuid> uuids;
        for (const auto& name : names)
            uuids.push_back(World().ProtoUuid(name));
        return uuids;
    }
    void ExpectAcl(const std::vector<std::string>& expected, const std::string& what)
    {
        const std::string differences = LineDifferences(World().ReadAcl(), expected);
        EXPECT_TRUE(differences.empty()) << what << differences;
    }

    std::unique_ptr<CMapperVisibilityWorld> m_world;
};

TEST_F(MapperVisibilityChangeTest, RevokingAGrantOfANativeUserChangesHisRows)
{
    // Without tasks dave keeps only dyn-read: the dynamic group and his own
    // account.
    Mapper::AffectedUsers affected{"stale"};
    World().mapper->RevokeCompetencesFromUser(nullptr, kSystemUser, false, World().ProtoUuid("dave"),
                                              Uuids({"tasks"}), affected);

    EXPECT_EQ(affected, Mapper::AffectedUsers{Fixture().UuidText("dave")});
    ExpectAcl(
        ExpectedAclAfter(Fixture(), [](Rights& row) { return row.user != "dave" || row.object == "dave"; }),
        "tbl_objects_acl after revoking tasks from dave");
    EXPECT_EQ(AnsweredFlags(World(), "dave", "st-12"), "---");
    EXPECT_EQ(AnsweredFlags(World(), "dave", "ct-5"), "---");
    EXPECT_EQ(AnsweredFlags(World(), "dave", "D1"), "r--");
    EXPECT_EQ(AnsweredFlags(World(), "alice", "st-12"), "ru-");
}

TEST_F(MapperVisibilityChangeTest, RevokingTheLastGrantMakesTheUserUnknown)
{
    Mapper::AffectedUsers affected;
    World().mapper->RevokeCompetencesFromUser(nullptr, kSystemUser, false, World().ProtoUuid("alice"),
                                              Uuids({"manage-a"}), affected);

    EXPECT_EQ(affected, Mapper::AffectedUsers{Fixture().UuidText("alice")});
    ExpectAcl(ExpectedAclAfter(Fixture(), [](Rights& row) { return row.user != "alice"; }),
              "tbl_objects_acl after revoking manage-a from alice");
    EXPECT_TRUE(World().Context("alice")->GetUser()->IsInvalidated());
    EXPECT_FALSE(World().Context("dave")->GetUser()->IsInvalidated());
}

TEST_F(MapperVisibilityChangeTest, RevokingFromADomainGroupChangesItsMembers)
{
    // Without a1-write bob keeps reading A1 through root-view and a1-read.
    Mapper::AffectedUsers affected;
    World().mapper->RevokeCompetencesFromUser(nullptr, kSystemUser, true, World().ProtoUuid("viewers"),
                                              Uuids({"a1-write"}), affected);

    EXPECT_EQ(affected, Mapper::AffectedUsers{Fixture().UuidText("bob")});
    ExpectAcl(ExpectedAclAfter(Fixture(),
                               [](Rights& row)
                               {
                                   if (row.user == "bob" && row.object == "pol-a1")
                                       row.use = row.write = false;
                                   return true;
                               }),
              "tbl_objects_acl after revoking a1-write from viewers");
    EXPECT_EQ(AnsweredFlags(World(), "bob", "pol-a1"), "r--");
    EXPECT_EQ(AnsweredFlags(World(), "bob", "pc-a1"), "r--");
    EXPECT_EQ(AnsweredFlags(World(), "bob", "manage-a"), "ruw");
}

TEST_F(MapperVisibilityChangeTest, ARevocationThatFailsChangesNothing)
{
    Mapper::Uuid unknown;
    unknown.set_uuid("b0000000-0000-4000-8000-0000000004ff");
    std::vector<Mapper::Uuid> sets = Uuids({"manage-a"});
    sets.push_back(unknown);
    Mapper::AffectedUsers affected;
    EXPECT_THROW(World().mapper->RevokeCompetencesFromUser(nullptr, kSystemUser, false,
                                                           World().ProtoUuid("alice"), sets, affected),
                 Brix::Common::Module::CLocalizedException);

    ExpectAcl(AllExpected(Fixture()), "tbl_objects_acl after a failed revocation");
    EXPECT_EQ(AnsweredFlags(World(), "alice", "st-12"), "ru-");
}

TEST_F(MapperVisibilityChangeTest, RemovingAUserDropsHisRowsAndTheRowsOnHisObjects)
{
    Mapper::StaticObjectIdentification dave;
    dave.mutable_uuid()->set_uuid(Fixture().UuidText("dave"));
    dave.set_versionguard(-1);
    Mapper::AffectedUsers affected;
    World().mapper->RemoveNativeUser(nullptr, kSystemUser, dave, World().twoFactor,
                                     CMapperVisibilityWorld::NoSecondFactor(), affected);

    EXPECT_EQ(affected, Mapper::AffectedUsers{Fixture().UuidText("dave")});
    // His account and his own group are no longer placed.
    ExpectAcl(
        ExpectedAclAfter(Fixture(), [](Rights& row)
                         { return row.user != "dave" && row.object != "dave" && row.object != "operators"; }),
        "tbl_objects_acl after removing dave");
    EXPECT_TRUE(World().Context("dave")->GetUser()->IsInvalidated());
    EXPECT_FALSE(World().Context("alice")->GetUser()->IsInvalidated());
}

}  // namespace
