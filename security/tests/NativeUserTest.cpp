/*
 * Drives the create, modify, remove and home-group requests for native users through a test kernel
 * and checks the answers, the audit entries, the notices sent out and the log lines. The fixture
 * starts a seeded kernel for each test, builds the request messages and sends them as a chosen
 * user. Audit entries and notices can arrive after the answer, so the tests wait for them before
 * judging. Received messages pile up in the kernel's asker, which is why the tests clear it
 * between steps, after the entries of the step before have come in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kernel/testing/LogCapture.h"
#include "security/tests/AccountRequests.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = AccountMessages;
namespace Audit = AccountAuditValues;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Used both for the seeded group and in the home-group requests, so the two must stay the same
// text.
const std::string kOffice = "00000000-0000-0000-0057-000000000301";

class NativeUserTest : public ::testing::Test
{
protected:
    // The seed is filled before Start, and the second factors go onto the kernel's module once it
    // has been started.
    void SetUp() override
    {
        const auto uuid = [](const std::string& text)
        { return Brix::Database::Common::DAL::OdbcOtl::ParseUuid(text); };
        // Provides the caller behind kNobody, who is refused in the "no right to create" case.
        SeedNobody(kernel.seed);
        // Hangs the group directly under the root group; it is the one that home-group requests
        // can name with success.
        kernel.seed.staticGroups.push_back(
            {2, uuid(kOffice), uuid(CSecurityKernel::kRootGroup), 1, "Office"});
        kernel.Start();
        factors.InstallOn(*kernel.module);
    }

    // A modification carries login, description and enabled flag together. A case aimed at one
    // rule must therefore keep the other values acceptable: "root disabled" passes the login
    // "Administrator" again so that the rule on root's login does not answer first.
    std::shared_ptr<Msg::CModifyNativeUserRequest> ModifyRequest(const std::string& uuid,
                                                                 const std::string& login,
                                                                 bool enabled = true)
    {
        auto request = std::make_shared<Msg::CModifyNativeUserRequest>();
        request->SetIdentification(Identification(uuid));
        request->GetData().set_name(login);
        request->GetData().set_description("changed by the test");
        request->SetNativeUserData(UserData(enabled));
        return request;
    }

    std::shared_ptr<Msg::CRemoveNativeUserRequest> RemoveRequest(const std::string& uuid)
    {
        auto request = std::make_shared<Msg::CRemoveNativeUserRequest>();
        request->SetIdentification(Identification(uuid));
        return request;
    }

    // The uuid field can hold a user or a group; the domain flag stays false because these tests
    // put a user there.
    std::shared_ptr<Msg::CModifyHomeGroupRequest> HomeGroupRequest(const std::string& uuid,
                                                                   const std::string& group)
    {
        auto request = std::make_shared<Msg::CModifyHomeGroupRequest>();
        request->SetIsDomainGroup(false);
        request->GetUserOrGroupUuid().set_uuid(uuid);
        request->GetNewHomeGroupUuid().set_uuid(group);
        return request;
    }

    // Response has to be named by the caller, while Request is deduced from the argument. A
    // refusal does not come back as a response: it leaves as an exception, whose text the tests
    // collect with FailureOf.
    template <class Response, class Request>
    std::shared_ptr<Response> AskAs(const std::shared_ptr<Request>& request,
                                    const std::string& acting = CSecurityKernel::kAdministrator)
    {
        return kernel.Ask<Response>(request, kernel.ContextOf(acting));
    }

    // Members are built in this order and destroyed in reverse, so the log capture exists before
    // the kernel and outlives it.
    CLogCapture log;
    CSecurityKernel kernel;
    CRecordingSecondFactors factors;
};

// Creating announces nothing (no session holds the new user); modifying and
// removing each send one notice that names the request and the user.
TEST_F(NativeUserTest, CreateModifyAndRemoveWithTheirAuditEntriesAndNotices)
{
    const std::string uuid = CreateNativeUser(kernel, "Operator").uuid().uuid();
    ASSERT_FALSE(uuid.empty());
    // The size is asserted rather than expected because records[0] is read next.
    auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].domain, Audit::kNativeUser);
    EXPECT_EQ(records[0].action, Audit::kCreate);
    EXPECT_EQ(records[0].target, uuid);
    EXPECT_EQ(records[0].result, Brix::Common::Module::AuditSymbols::ResultSuccess);
    EXPECT_THAT(Notices(kernel), IsEmpty());
    EXPECT_EQ(log.Count("Creating native user Operator"), 1);

    // The creation's entry was waited for above, so what arrives after this belongs to the
    // modification.
    kernel.asker->ClearReceived();
    const auto modify = ModifyRequest(uuid, "Operator2");
    const auto modified = AskAs<Msg::CModifyNativeUserResponse>(modify);
    // std::as_const picks the reading overload; the plain call on a non-const message is the one
    // the request builders write through.
    EXPECT_EQ(std::as_const(*modified).GetIdentification().uuid().uuid(), uuid);
    EXPECT_TRUE(modified->IsReadOnly());
    ASSERT_TRUE(WaitUntil([&] { return !Notices(kernel).empty(); }));
    auto notices = Notices(kernel);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->GetRequestId(), modify->GetRequestId());
    EXPECT_THAT(std::as_const(*notices[0]).GetUserUuids(), ElementsAre(uuid));
    EXPECT_EQ(log.Count("Modifying native user with uuid " + uuid), 1);

    kernel.asker->ClearReceived();
    const auto remove = RemoveRequest(uuid);
    AskAs<Msg::CRemoveNativeUserResponse>(remove);
    // The modification's own entries may still be on their way.
    ASSERT_TRUE(WaitUntil([&] { return FindRecord(AuditRecords(kernel), Audit::kRemove) != nullptr; }));
    // The entries are fetched again into a named vector because FindRecord's pointer is used
    // afterwards, and the vector polled by the wait was a temporary.
    records = AuditRecords(kernel);
    const AuditRecord* removed = FindRecord(records, Audit::kRemove);
    EXPECT_EQ(removed->domain, Audit::kNativeUser);
    EXPECT_EQ(removed->target, uuid);
    ASSERT_TRUE(WaitUntil([&] { return !Notices(kernel).empty(); }));
    notices = Notices(kernel);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->GetRequestId(), remove->GetRequestId());
    EXPECT_THAT(std::as_const(*notices[0]).GetUserUuids(), ElementsAre(uuid));
    // The removed user's factor is made in the name of the user who removes;
    // without an enrolment nothing is dropped.
    EXPECT_THAT(factors.Get().madeFor,
                ElementsAre(kernel.ContextOf(CSecurityKernel::kAdministrator)->GetUserName()));
    EXPECT_THAT(factors.Get().removed, IsEmpty());

    // Removing the same uuid a second time is an error, not a silent success.
    kernel.asker->ClearReceived();
    EXPECT_EQ(FailureOf([&] { AskAs<Msg::CRemoveNativeUserResponse>(RemoveRequest(uuid)); }),
              "RemoveNativeUser: User does not exist");
    // The entries are not examined here; the wait gives the refused removal time to finish before
    // the absence of notices is checked.
    WaitForAuditRecords(kernel, 1);
    EXPECT_THAT(Notices(kernel), IsEmpty());
}

// What the store refuses reaches the caller with its text, and a refused
// change announces nothing.
TEST_F(NativeUserTest, RefusalsReachTheCallerAndSendNoNotice)
{
    const std::string other = CreateNativeUser(kernel, "Other").uuid().uuid();
    // Its entry must not be taken for the first refusal's.
    WaitForAuditRecords(kernel, 1);
    // In the root cases the administrator is the target and also the caller, so they fail on the
    // rule for root and not for lack of rights.
    const std::string root = CSecurityKernel::kAdministrator;
    constexpr auto kFailure = Brix::Common::Module::AuditSymbols::ResultFailure;
    constexpr auto kDenied = Brix::Common::Module::AuditSymbols::ResultDenied;
    const struct
    {
        const char* name;
        // Kept as a closure so that nothing is sent while the table is built; each request runs
        // inside the loop, after the asker has been cleared.
        std::function<void()> operation;
        std::string text;
        std::uint64_t result;  // of every audit entry; 0: none written
    } cases[] = {
        {"duplicate login", [&] { CreateNativeUser(kernel, "Other"); },
         "CreateNativeUser: Native user already exists", kFailure},
        {"no right to create", [&] { CreateNativeUser(kernel, "Sneaky", kNobody); },
         "AuthorizeUser: User " + kNobody +
             " is not authorized to access object 00000000-0000-0000-7004-000000000003",
         kDenied},
        {"root login", [&] { AskAs<Msg::CModifyNativeUserResponse>(ModifyRequest(root, "Root")); },
         "ModifyNativeUser: Root user login can not be changed", kFailure},
        {"root disabled",
         [&] { AskAs<Msg::CModifyNativeUserResponse>(ModifyRequest(root, "Administrator", false)); },
         "ModifyNativeUser: Root user can not be disabled", kFailure},
        {"login taken", [&] { AskAs<Msg::CModifyNativeUserResponse>(ModifyRequest(other, "Administrator")); },
         "ModifyNativeUser: Native user with same login already exists", kFailure},
        {"missing user",
         [&] {
             AskAs<Msg::CModifyNativeUserResponse>(
                 ModifyRequest("00000000-0000-0000-0057-000000000999", "X"));
         },
         "ModifyNativeUser: Native user does not exist", 0},
        {"root removed", [&] { AskAs<Msg::CRemoveNativeUserResponse>(RemoveRequest(root)); },
         "RemoveNativeUser: Root user can not be removed", kFailure},
        {"root home group", [&] { AskAs<Msg::CModifyHomeGroupResponse>(HomeGroupRequest(root, kOffice)); },
         "ModifyHomeGroup: Home group cannot be changed for built-in administrator user", kFailure},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Entries left from the case before would satisfy the wait below and be judged against the
        // wrong result.
        kernel.asker->ClearReceived();
        EXPECT_THAT(FailureOf(c.operation), HasSubstr(c.text));
        // A user the store cannot find leaves no entry to wait for.
        if (c.result != 0)
        {
            const auto records = WaitForAuditRecords(kernel, 1);
            // Each() also matches an empty list, so without this assertion a case with no entries
            // at all would pass.
            ASSERT_FALSE(records.empty());
            EXPECT_THAT(records, Each(Field(&AuditRecord::result, c.result)));
        }
        EXPECT_THAT(Notices(kernel), IsEmpty());
    }
}

// Moves a new user into the seeded group, then tries a group that does not exist.
TEST_F(NativeUserTest, HomeGroupChangeIsAuditedAndAnnouncesNothing)
{
    const std::string uuid = CreateNativeUser(kernel, "Mover").uuid().uuid();
    WaitForAuditRecords(kernel, 1);
    kernel.asker->ClearReceived();
    const auto response = AskAs<Msg::CModifyHomeGroupResponse>(HomeGroupRequest(uuid, kOffice));
    EXPECT_EQ(std::as_const(*response).GetIdentification().uuid().uuid(), uuid);
    const auto records = WaitForAuditRecords(kernel, 1);
    // Later entries are allowed; only the first is examined.
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].domain, Audit::kNativeUser);
    EXPECT_EQ(records[0].action, Audit::kModify);
    EXPECT_EQ(records[0].target, uuid);
    EXPECT_THAT(Notices(kernel), IsEmpty());
    EXPECT_EQ(log.Count("Modifying home group for user with uuid " + uuid), 1);

    // The user is valid and only the group uuid is unknown, so the refusal must come from the
    // group lookup.
    EXPECT_EQ(FailureOf(
                  [&] {
                      AskAs<Msg::CModifyHomeGroupResponse>(
                          HomeGroupRequest(uuid, "00000000-0000-0000-0057-000000000998"));
                  }),
              "ModifyHomeGroup: Specified group was not found");
}

}  // namespace
}  // namespace Brix::Testing
