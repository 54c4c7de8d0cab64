/*
 * Drives competence requests and object placement through a running security kernel and checks
 * what each leaves behind: the answer, the audit records, the notice that names the affected
 * users, and the log lines. Records and notices arrive on the asker separately from the answer, so
 * the tests wait for them instead of reading them at once. Tests that count them per request clear
 * the asker first, because it keeps collecting. The fixture supplies the kernel, one seeded group
 * and the helpers that send requests and read notices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/testing/LogCapture.h"
#include "security/tests/AccountRequests.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = AccountMessages;
namespace Audit = AccountAuditValues;
using Brix::Common::DataDefinition::Security::AccessRight;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

const std::string kRootCompetence = "00000000-0000-0000-7009-000000000002";
const std::string kOffice = "00000000-0000-0000-0057-000000000301";

// Starts a kernel with the group kOffice below the root group; that group is the object of the
// competences' access right and the target of placements. Requests go out as the administrator.
// NoticeOf expects exactly one notice on the asker, so a test clears the asker before a request
// whose notice it wants to read.
class CompetenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto uuid = [](const std::string& text)
        { return Brix::Database::Common::DAL::OdbcOtl::ParseUuid(text); };
        // The group goes into the seed before Start, and the seed takes parsed UUIDs where the
        // requests take text.
        kernel.seed.staticGroups.push_back(
            {2, uuid(kOffice), uuid(CSecurityKernel::kRootGroup), 1, "Office"});
        kernel.Start();
        factors.InstallOn(*kernel.module);
    }

    template <class Response, class Request>
    std::shared_ptr<Response> Ask(const std::shared_ptr<Request>& request)
    {
        // The answer comes back writable, which is why callers wrap it in std::as_const: the plain
        // getters are the ones used to fill a message, the const ones only read it.
        return kernel.Ask<Response>(request, kernel.ContextOf(CSecurityKernel::kAdministrator));
    }

    std::string CreateCompetence(const std::string& name)
    {
        // The new competence holds one right, READ on kOffice. Each successful call leaves one
        // audit record, which the tests include in their counts.
        auto request = std::make_shared<Msg::CCreateCompetenceRequest>();
        request->GetData().set_name(name);
        AccessRight right;
        right.mutable_resourceuuid()->set_uuid(kOffice);
        right.set_accesstype(Brix::Common::DataDefinition::Security::READ);
        request->GetAccessRights().push_back(right);
        return std::as_const(*Ask<Msg::CCreateCompetenceResponse>(request)).GetIdentification().uuid().uuid();
    }

    template <class Request>
    std::shared_ptr<Request> GrantRequest(bool domainGroup, const std::string& target,
                                          const std::vector<std::string>& competences)
    {
        // Grant and revoke requests share these setters, so one template serves both. The flag
        // tells whether the target UUID is a domain group or a native user.
        auto request = std::make_shared<Request>();
        request->SetIsDomainGroup(domainGroup);
        request->GetUserOrGroupUuid().set_uuid(target);
        for (const auto& competence : competences)
            request->GetCompetenceUuids().emplace_back().set_uuid(competence);
        return request;
    }

    // Waits for the notice of `request` and returns its users.
    std::vector<std::string> NoticeOf(const Brix::Common::Module::CRequest& request)
    {
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot stand in
        // a function that returns one. After a timeout the size check below records the failure.
        EXPECT_TRUE(WaitUntil([&] { return !Notices(kernel).empty(); }));
        const auto notices = Notices(kernel);
        if (notices.size() != 1u)
        {
            // An empty list is also a valid result, for a notice that names nobody, so the failure
            // has to be recorded here for the two to differ.
            ADD_FAILURE() << notices.size() << " notices";
            return {};
        }
        EXPECT_EQ(notices[0]->GetRequestId(), request.GetRequestId());
        return std::as_const(*notices[0]).GetUserUuids();
    }

    // Declared before the kernel, so it is constructed first and destroyed after it, and lines
    // written while the kernel starts or stops find the capture in place.
    CLogCapture log;
    CSecurityKernel kernel;
    CRecordingSecondFactors factors;
};

// Grants and revocations reach the user through his native group: one audit
// entry a permission set, one notice naming the user.
TEST_F(CompetenceTest, GrantAndRevokeThreeSetsToANativeUser)
{
    // A braced list is evaluated from left to right, so "Readers" is created first. The check of
    // records[0] against sets[0] relies on that.
    const std::vector<std::string> sets = {CreateCompetence("Readers"), CreateCompetence("Writers"),
                                           CreateCompetence("Auditors")};
    const std::string user = CreateNativeUser(kernel, "Holder").uuid().uuid();
    // Three competences and one user make four records.
    auto records = WaitForAuditRecords(kernel, 4);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].domain, Audit::kPermissionSet);
    EXPECT_EQ(records[0].action, Audit::kCreate);
    EXPECT_EQ(records[0].target, sets[0]);
    // Nobody holds the new sets yet, so their creation names no users and sends no notice.
    EXPECT_THAT(Notices(kernel), IsEmpty());

    for (const bool grant : {true, false})
    {
        SCOPED_TRACE(grant ? "grant" : "revoke");
        // Starts each pass from nothing. Without it the revoke pass would find the grant's three
        // records and its notice along with its own.
        kernel.asker->ClearReceived();
        // Kept as the common base type, since the two branches build different request types and
        // NoticeOf needs only the request id.
        std::shared_ptr<Brix::Common::Module::CRequest> request;
        std::string answered;
        if (grant)
        {
            auto asked = GrantRequest<Msg::CGrantCompetencesToUserRequest>(false, user, sets);
            answered =
                std::as_const(*Ask<Msg::CGrantCompetencesToUserResponse>(asked)).GetUserOrGroupUuid().uuid();
            request = asked;
        }
        else
        {
            auto asked = GrantRequest<Msg::CRevokeCompetencesFromUserRequest>(false, user, sets);
            answered = std::as_const(*Ask<Msg::CRevokeCompetencesFromUserResponse>(asked))
                           .GetUserOrGroupUuid()
                           .uuid();
            request = asked;
        }
        EXPECT_EQ(answered, user);
        EXPECT_THAT(NoticeOf(*request), ElementsAre(user));
        records = WaitForAuditRecords(kernel, 3);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_THAT(records, Each(Field(&AuditRecord::domain, Audit::kNativeUser)));
        EXPECT_THAT(records, Each(Field(&AuditRecord::action, grant ? Audit::kGrant : Audit::kRevoke)));
        EXPECT_THAT(records, Each(Field(&AuditRecord::target, user)));
    }
    // The log capture is not cleared between the passes. One line per request is expected, even
    // though each request carries three sets.
    EXPECT_EQ(log.Count("Granting competences for native user with uuid " + user), 1);
    EXPECT_EQ(log.Count("Revoking competences from native user with uuid " + user), 1);
}

TEST_F(CompetenceTest, ChangesOfAHeldSetNameItsHoldersAGroupWithoutUsersNamesNobody)
{
    const std::string set = CreateCompetence("Readers");
    const std::string user = CreateNativeUser(kernel, "Holder").uuid().uuid();
    Ask<Msg::CGrantCompetencesToUserResponse>(
        GrantRequest<Msg::CGrantCompetencesToUserRequest>(false, user, {set}));
    const std::string group = CreateMappedGroup(kernel, "Helpdesk", "S-1-5-21-1-1200").uuid().uuid();
    // Two creations, the grant and the group: their entries are in before
    // the next request's are counted.
    WaitForAuditRecords(kernel, 4);

    kernel.asker->ClearReceived();
    const auto toGroup = GrantRequest<Msg::CGrantCompetencesToUserRequest>(true, group, {set});
    Ask<Msg::CGrantCompetencesToUserResponse>(toGroup);
    // NoticeOf still demands one notice; empty means that it arrived and named no user.
    EXPECT_THAT(NoticeOf(*toGroup), IsEmpty());
    const auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].domain, Audit::kDomainGroup);
    EXPECT_EQ(records[0].target, group);

    kernel.asker->ClearReceived();
    auto modify = std::make_shared<Msg::CModifyCompetenceRequest>();
    modify->SetIdentification(Identification(set));
    modify->GetData().set_name("Readers renamed");
    const auto modified = Ask<Msg::CModifyCompetenceResponse>(modify);
    EXPECT_EQ(std::as_const(*modified).GetIdentification().uuid().uuid(), set);
    // By now both the user and the group hold the set. The group has no users, so the user alone
    // is named.
    EXPECT_THAT(NoticeOf(*modify), ElementsAre(user));

    kernel.asker->ClearReceived();
    auto remove = std::make_shared<Msg::CRemoveCompetenceRequest>();
    remove->SetIdentification(Identification(set));
    Ask<Msg::CRemoveCompetenceResponse>(remove);
    EXPECT_THAT(NoticeOf(*remove), ElementsAre(user));
    // Waits for the removal's own record instead of a count, because a record of the modification
    // may still arrive after the asker was cleared.
    ASSERT_TRUE(WaitUntil([&] { return FindRecord(AuditRecords(kernel), Audit::kRemove) != nullptr; }));
    const auto removed = AuditRecords(kernel);
    // The result is a pointer, so the records it was looked up in are kept in `removed` while it
    // is read.
    const AuditRecord* entry = FindRecord(removed, Audit::kRemove);
    EXPECT_EQ(entry->domain, Audit::kPermissionSet);
    EXPECT_EQ(entry->target, set);
}

TEST_F(CompetenceTest, TheRootSetStaysAsItIs)
{
    const auto identification = Identification(kRootCompetence);
    const struct
    {
        const char* name;
        std::function<void()> operation;
        const char* text;
    } cases[] = {
        {"modify",
         [&]
         {
             auto request = std::make_shared<Msg::CModifyCompetenceRequest>();
             request->SetIdentification(identification);
             request->GetData().set_name("Mine now");
             Ask<Msg::CModifyCompetenceResponse>(request);
         },
         "ModifyCompetence: Root competence can not be modified"},
        {"remove",
         [&]
         {
             auto request = std::make_shared<Msg::CRemoveCompetenceRequest>();
             request->SetIdentification(identification);
             Ask<Msg::CRemoveCompetenceResponse>(request);
         },
         "RemoveCompetence: Root competence can not be removed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kernel.asker->ClearReceived();
        // The refusal must reach the caller with exactly this text, which starts with the
        // operation's name.
        EXPECT_EQ(FailureOf(c.operation), c.text);
        const auto records = WaitForAuditRecords(kernel, 1);
        // Asserted, because the next line reads the first record. A refused request is audited as
        // a failure but sends no notice, which is checked once the record is in.
        ASSERT_GE(records.size(), 1u);
        EXPECT_EQ(records[0].result, Brix::Common::Module::AuditSymbols::ResultFailure);
        EXPECT_THAT(Notices(kernel), IsEmpty());
    }
}

TEST_F(CompetenceTest, PlacementMovesEveryObjectAndRefusesUnknownOnes)
{
    const std::string first = CreateNativeUser(kernel, "First").uuid().uuid();
    const std::string second = CreateNativeUser(kernel, "Second").uuid().uuid();
    // Sends all objects in one request and returns nothing, so the same lambda serves the
    // successful move and, inside FailureOf, the refused ones.
    const auto move = [&](const std::vector<std::string>& objects, const std::string& group)
    {
        auto request = std::make_shared<Msg::CModifyObjectPlacementRequest>();
        for (const auto& object : objects)
            request->GetObjectUuids().emplace_back().set_uuid(object);
        request->GetNewGroupUuid().set_uuid(group);
        Ask<Msg::CModifyObjectPlacementResponse>(request);
    };
    // One request moves both users, and each object gets a log line of its own.
    move({first, second}, kOffice);
    for (const auto& object : {first, second})
        EXPECT_EQ(
            log.Count("Modifying object placement with uuid " + object + " to group with uuid " + kOffice),
            1);

    // Only one UUID is unknown in each of these two calls, so the text shows which lookup refused
    // it: first the object, then the group.
    EXPECT_EQ(FailureOf([&] { move({"00000000-0000-0000-0057-000000000997"}, kOffice); }),
              "ModifyObjectPlacement: Specified object was not found");
    EXPECT_EQ(FailureOf([&] { move({first}, "00000000-0000-0000-0057-000000000996"); }),
              "ModifyObjectPlacement: Specified group was not found");
}

}  // namespace
}  // namespace Brix::Testing
