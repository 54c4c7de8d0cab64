/*
 * Checks who may read and write a user's console state and who may create a user context in a
 * security kernel. For each test a fresh fixture fills the kernel's seed with users, groups and
 * permission sets, and only then starts the kernel. The tests send request messages through
 * kernel.Ask in the context of an acting user; Get and Set wrap the two console state messages. A
 * refusal arrives as a CSecurityException, which the helpers let through to the test, and the
 * captured log shows which requests were taken up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "database/dialect/SqlHelpers.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/LogCapture.h"
#include "messages/catalogue/Security.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::DataDefinition::Security::ConsoleUserState;
using Brix::Common::Security::CSecurityException;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Kept as text because answers, refusal messages and log lines are compared with exactly this
// form; U converts it where a seed row needs a parsed value.
const std::string kTarget = "00000000-0000-0000-0057-000000000101";
const std::string kReader = "00000000-0000-0000-0057-000000000102";
const std::string kNobody = "00000000-0000-0000-0057-000000000103";

CAccessSeed::Uuid U(const std::string& text)
{
    return Brix::Database::Common::DAL::OdbcOtl::ParseUuid(text);
}

/// The administrator of the kernel, a user placed in the root group, a
/// reader with read (not write) on the root group and a user without any
/// permission set.
class UserContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto readers = U("00000000-0000-0000-0057-000000000022");
        const auto others = U("00000000-0000-0000-0057-000000000023");
        const auto readSet = U("00000000-0000-0000-0057-000000000032");
        const auto emptySet = U("00000000-0000-0000-0057-000000000033");
        auto& seed = kernel.seed;
        // The number and the uuid of a user must agree in every row that mentions him: 13 and
        // kReader here come back together in his membership and his placement.
        seed.users.push_back({12, U(kTarget), "Target", {}});
        seed.users.push_back({13, U(kReader), "Reader", {}});
        seed.users.push_back({14, U(kNobody), "Nobody", {}});
        seed.securityGroups.push_back({22, readers, "Readers"});
        seed.securityGroups.push_back({23, others, "Others"});
        seed.memberships.push_back({22, readers, 13, U(kReader)});
        seed.memberships.push_back({23, others, 14, U(kNobody)});
        // Read on every access type but the user contexts; nothing at all.
        seed.permissionSets.push_back({32, readSet, "Read"});
        seed.permissionSets.push_back({33, emptySet, "None"});
        seed.permissionSetRows.push_back({32, U(CSecurityKernel::kRootGroup), false, false, false});
        // This is the only row of set 33, and all its flags are off, so whoever holds that set
        // gains nothing from it. The loop below adds its rows to set 32 alone.
        seed.permissionSetRows.push_back({33, U(CSecurityKernel::kRootGroup), false, false, false});
        for (const int number : {0, 1, 2, 3, 8, 9, 10, 11, 12, 14, 17, 18, 19, 21, 22})
        {
            seed.permissionSetRows.push_back(
                {32, U(CSecurityKernel::AccessType(number)), true, false, false});
        }
        // Rights reach a user through his group: user 13 is in group 22, which is assigned set 32,
        // and user 14 is in group 23, which is assigned set 33. User 12 is in neither group, so he
        // gets no rights on this path.
        seed.assignments.push_back({32, readSet, 22, readers});
        seed.assignments.push_back({33, emptySet, 23, others});
        // Only the first element spells out std::pair: the element type of the list is deduced
        // from it, and the other braces are converted to that type.
        for (const auto& [id, user] : {std::pair{12, kTarget}, {13, kReader}, {14, kNobody}})
        {
            seed.placements.push_back({id, U(user), 20, 1, 1, U(CSecurityKernel::kRootGroup)});
        }
        kernel.Start();
    }

    // Sets every field to something other than its default, with a negative offset and three
    // remembered entries, so a lost sign, flag or entry shows up in a comparison. The locale is
    // the caller's, which lets a test tell one stored state from another.
    static ConsoleUserState State(const std::string& locale)
    {
        ConsoleUserState state;
        state.set_locale(locale);
        state.set_consoletimezoneoffsetminutes(-90);
        state.set_consoletimezonedaylightsaving(true);
        for (const char* key : {"dashboard", "computers", "audit"})
        {
            auto* pair = state.add_remembereduistate();
            pair->set_key(key);
            pair->set_value(std::string(key) + "-layout");
        }
        return state;
    }

    // Reads the state of `user` as `acting` and checks that the answer names the user asked for.
    // When the kernel refuses, Ask throws and the expectation is never reached.
    ConsoleUserState Get(const std::string& user, const std::string& acting)
    {
        auto request = std::make_shared<Msg::CGetUserStateRequest>();
        request->GetUserUuid().set_uuid(user);
        const auto response = kernel.Ask<Msg::CGetUserStateResponse>(request, kernel.ContextOf(acting));
        EXPECT_EQ(std::as_const(*response).GetIdentification().uuid().uuid(), user);
        return std::as_const(*response).GetUserState();
    }

    // Stores a state for `user` as `acting`; like Get it lets a refusal pass to the caller, which
    // the table of rights below relies on.
    void Set(const std::string& user, const ConsoleUserState& state, const std::string& acting)
    {
        auto request = std::make_shared<Msg::CSetUserStateRequest>();
        request->GetIdentification().mutable_uuid()->set_uuid(user);
        request->GetIdentification().set_versionguard(-1);
        request->SetUserState(state);
        const auto response = kernel.Ask<Msg::CSetUserStateResponse>(request, kernel.ContextOf(acting));
        EXPECT_EQ(std::as_const(*response).GetIdentification().uuid().uuid(), user);
    }

    // Declared before the kernel, so it is constructed first and destroyed last and is there for
    // the kernel's whole life. Swapping the two members would end the capture while the kernel
    // still exists.
    CLogCapture log;
    CSecurityKernel kernel;
};

TEST_F(UserContextTest, AStateNeverStoredReadsEmptyAndAStoredOneRoundTrips)
{
    const ConsoleUserState fresh = Get(kTarget, kTarget);
    // The field is present although nothing was stored: the answer carries an explicit empty
    // locale, not an absent one.
    EXPECT_TRUE(fresh.has_locale());
    EXPECT_EQ(fresh.locale(), "");
    EXPECT_EQ(fresh.consoletimezoneoffsetminutes(), 0);
    EXPECT_FALSE(fresh.consoletimezonedaylightsaving());
    EXPECT_EQ(fresh.remembereduistate_size(), 0);

    const ConsoleUserState state = State("cs-CZ");
    Set(kTarget, state, kTarget);
    // Comparing the serialized forms covers all fields at once, including the order of the
    // remembered entries and whether a field is set at all.
    EXPECT_EQ(Get(kTarget, kTarget).SerializeAsString(), state.SerializeAsString());
    EXPECT_EQ(log.Count("Setting console user state for user with uuid " + kTarget), 1);
    // Two reads are expected: the one before the store and the one inside the comparison above.
    EXPECT_EQ(log.Count("Getting console user state for user with uuid " + kTarget), 2);
}

// A user reads and writes his own state without any right; another user's
// state needs read on him to be read and write to be written.
TEST_F(UserContextTest, AnotherUsersStateNeedsTheReadOrWriteRight)
{
    // Gives the target a non-empty locale first, since the read cases only check that the locale
    // is not empty.
    Set(kTarget, State("de-DE"), CSecurityKernel::kAdministrator);
    Set(kNobody, State("fr-FR"), kNobody);
    // Each row is one attempt on the target's state. The rows run in order on the same kernel, so
    // from the second row on the stored locale is "sk-SK" instead of "de-DE". The last row expects
    // "write" although this user lacks read as well: a refused write names the write right only.
    const struct
    {
        const char* acting;
        bool write;
        const char* refusal;  // nullptr: allowed
    } cases[] = {
        {CSecurityKernel::kAdministrator, false, nullptr},
        {CSecurityKernel::kAdministrator, true, nullptr},
        {kReader.c_str(), false, nullptr},
        {kReader.c_str(), true, " for: write"},
        {kNobody.c_str(), false, " for: read"},
        {kNobody.c_str(), true, " for: write"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.acting) + (c.write ? " writes" : " reads"));
        auto operation = [&]
        {
            if (c.write)
                Set(kTarget, State("sk-SK"), c.acting);
            else
                EXPECT_NE(Get(kTarget, c.acting).locale(), "");
        };
        if (c.refusal)
        {
            // The whole message has to match, not a part of it. For the reader's write it names
            // kReader as the user and kTarget as the object and ends in " for: write".
            EXPECT_THAT(operation, ThrowsMessage<CSecurityException>(
                                       "AuthorizeUser: User " + std::string(c.acting) +
                                       " is not authorized to access object " + kTarget + c.refusal));
        }
        else
        {
            EXPECT_NO_THROW(operation());
        }
    }
    // The user refused on the target still reads his own state, and the writes to the target have
    // not touched it.
    EXPECT_EQ(Get(kNobody, kNobody).locale(), "fr-FR");
}

// The reader is refused here although he may read the target's console state: his permission set
// leaves out the user contexts, so the one right does not imply the other.
TEST_F(UserContextTest, CreateUserContextNeedsTheUserContextRight)
{
    auto request = std::make_shared<Msg::CCreateUserContextRequest>();
    request->SetUserUuid(kTarget);
    const auto response = kernel.Ask<Msg::CCreateUserContextResponse>(
        request, kernel.ContextOf(CSecurityKernel::kAdministrator));
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(response->GetUserContext(), nullptr);
    EXPECT_EQ(response->GetUserContext()->GetUserUuid(), kTarget);

    request = std::make_shared<Msg::CCreateUserContextRequest>();
    request->SetUserUuid(kTarget);
    EXPECT_THROW(kernel.Ask<Msg::CCreateUserContextResponse>(request, kernel.ContextOf(kReader)),
                 CSecurityException);
    // The refused request is counted too, so the line has to be logged before the refusal is
    // thrown.
    EXPECT_EQ(log.Count("Creating user context for user with uuid " + kTarget), 2);
}

}  // namespace
}  // namespace Brix::Testing
