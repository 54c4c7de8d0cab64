// Assignments of users to computers, from both sides, with their results and
// audit entries.
#include "kernel/testing/LocalizedCode.h"
#include "security/users/tests/UsersTestSupport.h"

namespace Brix::Testing
{
namespace
{

using namespace AuditLabel;
using Brix::Common::DataDefinition::Users::UserOperationResult;
constexpr const char* kAdmin = CSecurityKernel::kAdministrator;

template <class Request>
std::shared_ptr<Request> Relation(const std::vector<std::string>& many, const std::string& one)
{
    // The request type decides which side is the list: the two computer-centred requests take many
    // users and one computer, the other two many computers and one user.
    auto request = std::make_shared<Request>();
    std::vector<Brix::Common::DataDefinition::Common::Uuid> uuids;
    for (const auto& text : many)
        uuids.push_back(UuidOf(text));
    // The branch has to be chosen at compile time, because each request type has the setters of
    // one side only. A further request type falls into the else branch and compiles only if it has
    // those setters.
    if constexpr (std::is_same_v<Request, UsersMsg::CAddUsersToComputerRequest> ||
                  std::is_same_v<Request, UsersMsg::CRemoveUsersFromComputerRequest>)
    {
        request->SetUserUuids(uuids);
        request->SetComputerUuid(UuidOf(one));
    }
    else
    {
        request->SetComputerUuids(uuids);
        request->SetUserUuid(UuidOf(one));
    }
    request->SetVersionGuard(-1);
    return request;
}

template <class Response>
std::vector<std::pair<std::int32_t, UserOperationResult>> Results(
    const std::shared_ptr<const Response>& response)
{
    // Reduces each result to its request index and outcome, so one comparison checks the number of
    // results, their order and their values.
    std::vector<std::pair<std::int32_t, UserOperationResult>> results;
    for (const auto& result : response->GetResults())
        results.emplace_back(result->GetRequestIndex(), result->GetResult());
    return results;
}

TEST_F(UsersModuleTest, AssignmentsAreAddedAndRemovedFromBothSidesWithOneResultPerItem)
{
    using namespace Brix::Common::DataDefinition::Users;
    const std::string sales = CreateGroup("Sales")->GetStaticObjectIdentification().uuid().uuid();
    const auto created = CreateUsers({"Abe", "Ann"}, sales);
    const std::string abe = CreatedUuid(*created, 0);
    const std::string ann = CreatedUuid(*created, 1);

    const auto added = kernel.Ask<UsersMsg::CAddUsersToComputerResponse>(
        Relation<UsersMsg::CAddUsersToComputerRequest>({abe, ann}, CUsersKernel::kComputer1), kAdmin);
    EXPECT_EQ(Results(added), (std::vector<std::pair<std::int32_t, UserOperationResult>>{
                                  {0, RELATION_ADDED}, {1, RELATION_ADDED}}));

    // Asked from the user's side, the first computer is already present because the request above
    // assigned it from the computer's side. Both directions therefore work on the same relation.
    const auto again = kernel.Ask<UsersMsg::CAddComputersToUserResponse>(
        Relation<UsersMsg::CAddComputersToUserRequest>({CUsersKernel::kComputer1, CUsersKernel::kComputer2},
                                                       abe),
        kAdmin);
    EXPECT_EQ(Results(again), (std::vector<std::pair<std::int32_t, UserOperationResult>>{
                                  {0, RELATION_ALREADY_PRESENT}, {1, RELATION_ADDED}}));

    // Only Ann's assignment is removed; Abe stays assigned to the first computer to the end of the
    // test.
    const auto removed = kernel.Ask<UsersMsg::CRemoveUsersFromComputerResponse>(
        Relation<UsersMsg::CRemoveUsersFromComputerRequest>({ann}, CUsersKernel::kComputer1), kAdmin);
    EXPECT_EQ(Results(removed),
              (std::vector<std::pair<std::int32_t, UserOperationResult>>{{0, RELATION_REMOVED}}));
    const auto removedFromUser = kernel.Ask<UsersMsg::CRemoveComputersFromUserResponse>(
        Relation<UsersMsg::CRemoveComputersFromUserRequest>({CUsersKernel::kComputer2}, abe), kAdmin);
    EXPECT_EQ(Results(removedFromUser),
              (std::vector<std::pair<std::int32_t, UserOperationResult>>{{0, RELATION_REMOVED}}));

    // An empty list is handed on and answered with no results.
    const auto empty = kernel.Ask<UsersMsg::CAddUsersToComputerResponse>(
        Relation<UsersMsg::CAddUsersToComputerRequest>({}, CUsersKernel::kComputer1), kAdmin);
    EXPECT_TRUE(empty->GetResults().empty());

    // One group and two users created, then three assignments made and two
    // removed; the one already present leaves no entry.
    const auto entries = Audit(8);
    // Three creations and five changes of assignment make eight. The assertion ends the test on
    // any other count, which keeps the indexing below in range.
    ASSERT_EQ(entries.size(), 8u);
    // In order: Abe and Ann to the first computer, Abe to the second, then Ann off the first and
    // Abe off the second.
    const std::vector<std::uint64_t> actions{kAdd, kAdd, kAdd, kRemove, kRemove};
    for (std::size_t i = 0; i < actions.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The offset of 3 skips the entries for the group and the two users, so i = 0 reads the
        // first assignment and i = 4 the last entry, number 7.
        EXPECT_EQ(entries[3 + i].domain, kAssignments);
        EXPECT_EQ(entries[3 + i].action, actions[i]);
        EXPECT_EQ(entries[3 + i].result, kSuccess);
    }
}

TEST_F(UsersModuleTest, AssignmentToAComputerOutsideTheActingUsersReachIsDenied)
{
    // The group and the user exist and the administrator is acting, so the computer alone causes
    // the refusal: its identifier ends in 999, while the seeded ones end in 101 and 102. An
    // unknown computer is thus reported as a missing right, not as a missing object.
    const std::string sales = CreateGroup("Sales")->GetStaticObjectIdentification().uuid().uuid();
    const std::string abe = CreatedUuid(*CreateUsers({"Abe"}, sales), 0);
    // The handler catches nothing, so the refusal comes back as the failure of the request. The
    // expected text pins both the object and the right that was checked.
    EXPECT_THAT(FailureText(
                    [&]
                    {
                        kernel.Ask<UsersMsg::CAddUsersToComputerResponse>(
                            Relation<UsersMsg::CAddUsersToComputerRequest>(
                                {abe}, "00000000-0000-0000-0a0b-000000000999"),
                            kAdmin);
                    }),
                testing::HasSubstr(
                    "is not authorized to access object 00000000-0000-0000-0a0b-000000000999 for: use"));
}

}  // namespace
}  // namespace Brix::Testing
