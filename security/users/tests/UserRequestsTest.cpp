// The users and user-groups requests through the bus, against the real store
// on the test database, with the audit entries they leave.
#include <functional>

#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/LocalizedCode.h"
#include "security/users/tests/UsersTestSupport.h"

namespace Brix::Testing
{
namespace
{

using namespace AuditLabel;
constexpr const char* kAdmin = CSecurityKernel::kAdministrator;
constexpr const char* kMissing = "00000000-0000-0000-0a0c-000000000999";

// The requests run strictly one after another, because the expected audit list further down is
// compared by position. A change added in the middle needs a row at the same place in that list,
// and the fixed indices 0, 2 and 5 checked at the end move with it.
TEST_F(UsersModuleTest, GroupsAndUsersAreCreatedChangedMovedReadAndRemovedWithOneAuditEntryPerChange)
{
    // The description and the sid expected here are built by CreateGroup from the name, and the
    // group lands in the staff root because no parent is passed.
    const auto sales = CreateGroup("Sales");
    EXPECT_EQ(sales->GetStaticObjectData().name(), "Sales");
    EXPECT_EQ(sales->GetStaticObjectData().description(), "Sales group");
    EXPECT_EQ(sales->GetUserGroupData().sid(), "S-Sales");
    EXPECT_EQ(sales->GetParentGroupUuid().uuid(), CUsersKernel::kStaffRoot);
    const std::string salesUuid = sales->GetStaticObjectIdentification().uuid().uuid();
    ASSERT_EQ(salesUuid.size(), 36u);
    const std::string supportUuid = CreateGroup("Support")->GetStaticObjectIdentification().uuid().uuid();

    // One request carries both names, yet the audit list expects two user creations for it. The
    // results come in the order of the names, so index 0 is Abe and index 1 is Ann.
    const auto created = CreateUsers({"Abe", "Ann"}, salesUuid);
    ASSERT_EQ(created->GetResults().size(), 2u);
    for (const auto& result : created->GetResults())
        EXPECT_EQ(result->GetResult(), Brix::Common::DataDefinition::Users::USER_ADDED);
    const std::string abe = CreatedUuid(*created, 0);
    const std::string ann = CreatedUuid(*created, 1);

    auto getUser = std::make_shared<UsersMsg::CGetUserRequest>();
    getUser->SetUserUuid(UuidOf(abe));
    const auto read = kernel.Ask<UsersMsg::CGetUserResponse>(getUser, kAdmin);
    EXPECT_EQ(read->GetStaticObjectData().name(), "Abe");
    EXPECT_EQ(read->GetUserData().displayname(), "Abe Display");
    EXPECT_EQ(read->GetParentGroupUuid().uuid(), salesUuid);

    // The identification comes from the read just before, so the guard in the response can be
    // compared with the guard the user had before the change. The user data goes back as it was
    // read.
    auto modifyUser = std::make_shared<UsersMsg::CModifyUserRequest>();
    modifyUser->SetStaticObjectIdentification(read->GetStaticObjectIdentification());
    modifyUser->SetStaticObjectData(DataOf("Abraham"));
    modifyUser->SetUserData(read->GetUserData());
    const auto modified = kernel.Ask<UsersMsg::CModifyUserResponse>(modifyUser, kAdmin);
    EXPECT_EQ(modified->GetStaticObjectIdentification().uuid().uuid(), abe);
    EXPECT_GT(modified->GetStaticObjectIdentification().versionguard(),
              read->GetStaticObjectIdentification().versionguard());

    auto moveUser = std::make_shared<UsersMsg::CMoveUserRequest>();
    moveUser->SetStaticObjectIdentifications({IdOf(ann)});
    moveUser->SetNewParentGroupUuid(UuidOf(supportUuid));
    const auto moved = kernel.Ask<UsersMsg::CMoveUserResponse>(moveUser, kAdmin);
    ASSERT_EQ(moved->GetStaticObjectIdentifications().size(), 1u);
    EXPECT_EQ(moved->GetStaticObjectIdentifications()[0].uuid().uuid(), ann);

    // Neither this response nor that of the move below is checked. The single read after them
    // shows both effects: the new name Helpdesk and the new parent Sales.
    auto modifyGroup = std::make_shared<UsersMsg::CModifyUserGroupRequest>();
    modifyGroup->SetStaticObjectIdentification(IdOf(supportUuid));
    modifyGroup->SetStaticObjectData(DataOf("Helpdesk", "Support group"));
    modifyGroup->GetUserGroupData().set_sid("S-Support");
    kernel.Ask<UsersMsg::CModifyUserGroupResponse>(modifyGroup, kAdmin);

    auto moveGroup = std::make_shared<UsersMsg::CMoveUserGroupRequest>();
    moveGroup->SetStaticObjectIdentification(IdOf(supportUuid));
    moveGroup->SetNewParentGroupUuid(UuidOf(salesUuid));
    kernel.Ask<UsersMsg::CMoveUserGroupResponse>(moveGroup, kAdmin);

    auto getGroup = std::make_shared<UsersMsg::CGetUserGroupRequest>();
    getGroup->SetGroupUuid(UuidOf(supportUuid));
    const auto group = kernel.Ask<UsersMsg::CGetUserGroupResponse>(getGroup, kAdmin);
    EXPECT_EQ(group->GetStaticObjectData().name(), "Helpdesk");
    EXPECT_EQ(group->GetParentGroupUuid().uuid(), salesUuid);

    auto removeUser = std::make_shared<UsersMsg::CRemoveUserRequest>();
    removeUser->SetStaticObjectIdentifications({IdOf(abe)});
    kernel.Ask<UsersMsg::CRemoveUserResponse>(removeUser, kAdmin);
    // Ann was moved into this group and is still in it. The audit list expects one entry for
    // removing the group and no separate one for her.
    auto removeGroup = std::make_shared<UsersMsg::CRemoveUserGroupRequest>();
    removeGroup->SetStaticObjectIdentification(IdOf(supportUuid));
    kernel.Ask<UsersMsg::CRemoveUserGroupResponse>(removeGroup, kAdmin);
    // The removed group is no longer known to the store.
    EXPECT_ANY_THROW(kernel.Ask<UsersMsg::CGetUserGroupResponse>(getGroup, kAdmin));

    // Reads leave nothing; every change one entry, in the order made.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected{
        {kGroups, kCreate}, {kGroups, kCreate}, {kUsers, kCreate}, {kUsers, kCreate}, {kUsers, kModify},
        {kUsers, kMove},    {kGroups, kModify}, {kGroups, kMove},  {kUsers, kRemove}, {kGroups, kRemove}};
    const auto entries = Audit(expected.size());
    // The loop reads expected[i] for each entry, so a longer audit list has to end the test here.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].domain, expected[i].first);
        EXPECT_EQ(entries[i].action, expected[i].second);
        EXPECT_EQ(entries[i].result, kSuccess);
        EXPECT_EQ(entries[i].severity, 1);
        EXPECT_EQ(entries[i].user, kAdmin);
        EXPECT_EQ(entries[i].source, CUsersKernel::ProductInstanceId());
    }
    // Two groups come first, so Sales is entry 0 and Abe, the first user, is entry 2. Ann's
    // creation is 3, Abe's change 4 and Ann's move 5.
    EXPECT_EQ(entries[0].target, salesUuid);
    EXPECT_EQ(entries[2].target, abe);
    EXPECT_EQ(entries[5].target, ann);
    // The detail names the new user and its group.
    // The detail names the new user and its group's path, the path's
    // separator escaped.
    EXPECT_EQ(entries[2].detail, R"(ICU(4294970633;Abe;Staff\\Sales))");
}

// The request itself is answered normally. The refusal stands in the result of the single user, so
// no exception is expected here, unlike in the refusal cases below.
TEST_F(UsersModuleTest, UsersForAGroupNobodyMayWriteAreReportedAndNotCreated)
{
    const auto created = CreateUsers({"Zed"}, kMissing);
    ASSERT_EQ(created->GetResults().size(), 1u);
    EXPECT_EQ(created->GetResults()[0]->GetResult(), Brix::Common::DataDefinition::Users::ERROR_ACCESS_GROUP);
}

// One row of the refusal table. The test calls ask twice, once for the text and once for the class
// of the exception, so a request must be refused in the same way when it is repeated on the same
// store.
struct RefusalCase
{
    const char* name;
    // Sends one request as the given user; the fixture holds the group
    // "Sales" with the user "Abe".
    std::function<void(CUsersKernel&, const std::string& sales, const std::string& abe)> ask;
    const char* user;
    // Only a part of the failure text is needed, since the test looks for it as a substring.
    const char* text;
    // The class of the exception: "localized", "version", "security" or "other".
    const char* kind;
    // The audit entry the refused request still sends; 0 for none.
    std::uint64_t auditResult;
};

// GoogleTest finds this function through the namespace of the type when it prints a parameter.
// Without it the struct would be shown as raw bytes.
void PrintTo(const RefusalCase& refusal, std::ostream* out)
{
    *out << refusal.name;
}

// Runs the call and turns the class of its exception into the word used in the table. The first
// matching handler wins, so a derived class has to stand before its base, and std::exception must
// stay last or it would hide the others. Something thrown that is no std::exception passes
// through.
template <class Call>
std::string KindOf(Call call)
{
    try
    {
        call();
    }
    catch (const Brix::Common::Database::CVersionConflictException&)
    {
        return "version";
    }
    catch (const Brix::Common::Security::CSecurityException&)
    {
        return "security";
    }
    catch (const Brix::Common::Module::CLocalizedException&)
    {
        return "localized";
    }
    catch (const std::exception&)
    {
        return "other";
    }
    // A call that succeeds gives a word no row uses, so a missing refusal fails the comparison.
    return "none";
}

// Adds the table row to the shared fixture, which gives the parameterised test a suite of its own
// beside the plain tests of UsersModuleTest.
class UsersRefusalTest : public UsersModuleTest, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(UsersRefusalTest, TheStoresRefusalReachesTheCallerWithItsTextAndAuditResult)
{
    const auto& refusal = GetParam();
    const std::string sales = CreateGroup("Sales")->GetStaticObjectIdentification().uuid().uuid();
    const std::string abe = CreatedUuid(*CreateUsers({"Abe"}, sales), 0);
    // Group and user leave one entry each. Waiting for both keeps a late one from being taken for
    // an entry of the refused request.
    const auto before = Audit(2).size();

    const auto call = [&] { refusal.ask(kernel, sales, abe); };
    EXPECT_THAT(FailureText(call), testing::HasSubstr(refusal.text));
    EXPECT_EQ(KindOf(call), refusal.kind);

    if (refusal.auditResult == 0)
        return;
    const auto entries = Audit(before + 1);
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().result, refusal.auditResult);
    EXPECT_EQ(entries.back().severity, 4);
}

// Response cannot be deduced from the arguments, so it comes first and is named by the caller,
// while Request follows from the pointer. The response is dropped; an exception from Ask goes on
// to the caller.
template <class Response, class Request>
void Send(CUsersKernel& kernel, const std::shared_ptr<Request>& request, const std::string& user)
{
    kernel.Ask<Response>(request, user);
}

const RefusalCase kRefusals[] = {
    {"GroupNameClash",
     [](CUsersKernel& k, const std::string&, const std::string&)
     {
         // The test has already created a Sales group in the staff root, so the same name under
         // the same parent is enough for the clash.
         auto r = std::make_shared<UsersMsg::CCreateUserGroupRequest>();
         r->SetStaticObjectData(DataOf("Sales"));
         r->SetParentGroupUuid(UuidOf(CUsersKernel::kStaffRoot));
         Send<UsersMsg::CCreateUserGroupResponse>(k, r, kAdmin);
     },
     kAdmin, "CreateUserGroup: user group with same name already exists in target user group (0x400000022)",
     "localized", 0},
    {"RootGroupRemoval",
     [](CUsersKernel& k, const std::string&, const std::string&)
     {
         auto r = std::make_shared<UsersMsg::CRemoveUserGroupRequest>();
         r->SetStaticObjectIdentification(IdOf(CUsersKernel::kStaffRoot));
         Send<UsersMsg::CRemoveUserGroupResponse>(k, r, kAdmin);
     },
     kAdmin, "RemoveUserGroup: Predefined user group can not be removed (0x400000021)", "localized", 0},
    {"MissingUserRemoval",
     [](CUsersKernel& k, const std::string&, const std::string&)
     {
         // The uuid belongs to no user. The refusal comes from looking up the groups of the listed
         // users, as its text shows, and its exception is none of the three special classes, hence
         // "other".
         auto r = std::make_shared<UsersMsg::CRemoveUserRequest>();
         r->SetStaticObjectIdentifications({IdOf(kMissing)});
         Send<UsersMsg::CRemoveUserResponse>(k, r, kAdmin);
     },
     kAdmin, "GetGroupsForUserList: User was not found", "other", 0},
    {"UserNameClashOnMove",
     [](CUsersKernel& k, const std::string& sales, const std::string&)
     {
         // A second Abe is created in the staff root and then moved to Sales, where the first one
         // lives. On the repeated call the root already holds that second Abe; the creation then
         // runs into the SKIP handling, and the move must be refused again.
         auto create = std::make_shared<UsersMsg::CCreateUsersRequest>();
         create->GetUsers().emplace_back(DataOf("Abe"), Brix::Common::DataDefinition::Users::UserData());
         create->SetParentGroupUuid(UuidOf(CUsersKernel::kStaffRoot));
         create->SetCollisionHandling(Brix::Common::DataDefinition::Users::SKIP);
         const auto other = k.Ask<UsersMsg::CCreateUsersResponse>(create, kAdmin);
         auto r = std::make_shared<UsersMsg::CMoveUserRequest>();
         r->SetStaticObjectIdentifications(
             {std::as_const(*other->GetResults()[0]).GetStaticObjectIdentification()});
         r->SetNewParentGroupUuid(UuidOf(sales));
         Send<UsersMsg::CMoveUserResponse>(k, r, kAdmin);
     },
     kAdmin, "MoveUser: Username clash in target group", "localized", 0},
    {"VersionConflict",
     [](CUsersKernel& k, const std::string&, const std::string& abe)
     {
         // Abe exists and the sender is the administrator. What the store refuses is the guard 0,
         // which does not match the version it holds.
         auto r = std::make_shared<UsersMsg::CAddUsersToComputerRequest>();
         r->SetUserUuids({UuidOf(abe)});
         r->SetComputerUuid(UuidOf(CUsersKernel::kComputer1));
         r->SetVersionGuard(0);
         Send<UsersMsg::CAddUsersToComputerResponse>(k, r, kAdmin);
     },
     kAdmin, "AddUsersToComputer: version conflict in users", "version", 0},
    {"NoRightToWrite",
     [](CUsersKernel& k, const std::string& sales, const std::string&)
     {
         // The name Denied is used nowhere else, so no clash can get in the way. The request
         // differs from an accepted one by its sender, the reader.
         auto r = std::make_shared<UsersMsg::CCreateUserGroupRequest>();
         r->SetStaticObjectData(DataOf("Denied"));
         r->SetParentGroupUuid(UuidOf(sales));
         Send<UsersMsg::CCreateUserGroupResponse>(k, r, CUsersKernel::kReader);
     },
     CUsersKernel::kReader, "is not authorized", "security", 0},
};

// The row name becomes the last part of the test name, as in
// Refusals/UsersRefusalTest.TheStoresRefusalReachesTheCallerWithItsTextAndAuditResult/GroupNameClash.
// GoogleTest therefore needs the names to be unique and made of letters and digits. A row added to
// the table is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Refusals, UsersRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Brix::Testing
