/*
 * Reads transport policies back from the fixture's database and checks what the reads report. The
 * tests write exclusions through the fixture, or bare carriers through CreateCarrier, and then
 * look them up either by target hash or through a list of ModifyHandle objects. The handle read
 * works both ways: it returns the carriers and also fills each handle with its carrier's uuid and,
 * when asked, the carrier's targets split for the reading user. Lists that must be refused are
 * checked by their exact exception text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/mappers/policies/PolicyTransportedObjectMapperBase.h"
#include "database/mappers/policies/tests/ExclusionsFixture.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/policies/TargetsInfo.h"

// The readings of transport policies: by target hash (live carriers of the
// store's envelope kind only) and by the transported objects they carry,
// with each carrier's targets split by the reading user's use right.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::PolicyTransportedObjectMapperBase;
using Brix::Database::Common::DAL::OdbcOtl::Server::TransportedObjectTableDescription;
using PolicyData = PolicyTransportedObjectMapperBase::PolicyData;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

class TransportPolicyReadsTest : public CExclusionsMapperTest
{
protected:
    /// A carrier of the envelope kind on the targets, written by a base of
    /// its own; answers its uuid text.
    std::string CreateCarrier(std::int32_t envelopeFor, const std::vector<std::string>& targets)
    {
        // The envelope kind is part of the table description, so a mapper built here with another
        // number writes carriers that m_exclusions must pass over.
        PolicyTransportedObjectMapperBase base(
            DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_hierarchy.get(), m_changes.get(),
            TransportedObjectTableDescription{envelopeFor, "tbl_exclusions", "exclusion_uuid", "policy_uuid",
                                              "policy_id"});
        // The uuid is chosen before the write, so the helper can answer it without looking at the
        // result and id that the mapper fills in.
        const auto uuid = NewUuid();
        Identification result;
        std::int32_t id = 0;
        PolicyData content;
        content.set_product("product");
        InWork(
            [&](CTransactionWork& work)
            {
                // The method takes an open work instead of starting one, so the call has to run
                // inside InWork.
                base.CreateTransportPolicyForTargetsNoTransaction(work, U(kPoliciesAdmin), uuid, {}, content,
                                                                  Uuids(targets), result, id);
            });
        // Boost writes lower-case text with hyphens. The tests compare it as plain text with uuids
        // read back, so both sides need the same spelling.
        return boost::uuids::to_string(uuid);
    }

    // The handles are changed in place, so callers check them after the call; the returned list
    // holds the carriers. With targets set to false the handles get no target lists.
    std::vector<TransportPolicyEntry> Read(std::vector<ModifyHandle>& handles, const std::string& user,
                                           bool targets = true)
    {
        std::vector<TransportPolicyEntry> policies;
        m_exclusions->ReadTransportedObjectsTransportPolicies(handles, {U(user), targets}, policies);
        return policies;
    }
};

TEST_F(TransportPolicyReadsTest, OnlyLiveCarriersOfTheStoresEnvelopeKindAreFoundByHash)
{
    const std::vector<std::string> targets{kPoliciesPc1, kPoliciesPc2};
    const auto hash = Brix::Common::Policies::TargetsInfo(Uuids(targets)).targetsHash;
    // An empty answer before anything is written shows that the later hits come from the carriers
    // made below.
    EXPECT_THAT(m_exclusions->GetTransportPolicyForTargets(hash), IsEmpty());

    // Both carriers have the same targets and thus the same hash, so one lookup must return the
    // two of them.
    const std::set<std::string> carriers{CreateCarrier(1, targets), CreateCarrier(1, targets)};
    // Two near misses: the same targets under envelope kind 0, and the right kind with only one of
    // the targets, which gives another hash.
    CreateCarrier(0, targets);
    CreateCarrier(1, {kPoliciesPc1});
    std::set<std::string> found;
    for (const auto& entry : m_exclusions->GetTransportPolicyForTargets(hash))
    {
        EXPECT_EQ(entry.targetsHash, hash);
        EXPECT_GT(entry.policyId, 0);
        found.insert(entry.identification.uuid().uuid());
    }
    // Comparing sets leaves the row order open, yet fails if a carrier is missing or a near miss
    // slips in.
    EXPECT_EQ(found, carriers);
}

TEST_F(TransportPolicyReadsTest, HandlesGetTheirCarriersOnceEachWithTheTargetsSplitByUseRight)
{
    // The office carrier holds two exclusions and the lab carrier one, so the three handles below
    // must lead to only two policies.
    const auto office = CreateExclusions({kPoliciesPc1, kPoliciesOffice}, {"a", "b"});
    const auto lab = CreateExclusions({kPoliciesLab}, {"c"});
    // Texts in upper case and in braces name the stored uuids as well.
    Identification upper = office[1];
    std::string text = upper.uuid().uuid();
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper.mutable_uuid()->set_uuid("{" + text + "}");
    // The checks below go by position: handles 0 and 1 share the office carrier, handle 2 has the
    // lab carrier.
    std::vector<ModifyHandle> handles{ModifyHandle(office[0]), ModifyHandle(upper), ModifyHandle(lab[0])};

    const auto policies = Read(handles, kPoliciesAdmin);
    ASSERT_EQ(policies.size(), 2u);
    EXPECT_EQ(handles[0].transportPolicyUuid, handles[1].transportPolicyUuid);
    EXPECT_NE(handles[0].transportPolicyUuid, handles[2].transportPolicyUuid);
    for (const auto& entry : policies)
    {
        const auto carrier = U(entry.identification.uuid().uuid());
        EXPECT_TRUE(carrier == handles[0].transportPolicyUuid || carrier == handles[2].transportPolicyUuid);
        // Looking up a carrier's own hash must lead back to that carrier alone. The ASSERT on the
        // size also guards the access to stored[0].
        const auto stored = m_exclusions->GetTransportPolicyForTargets(entry.targetsHash);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].identification.uuid().uuid(), entry.identification.uuid().uuid());
        EXPECT_EQ(stored[0].policyId, entry.policyId);
    }
    // Addresses are compared, not contents: handles of one carrier must share a single TargetsInfo
    // object.
    EXPECT_EQ(&handles[0].GetTargetsInfo(), &handles[1].GetTargetsInfo());
    EXPECT_THAT(handles[0].GetTargetsInfo().UnusableTargets, IsEmpty());
    // Two targets may come back in either order, so they are compared as a set; the single lab
    // target needs no such step.
    std::set<boost::uuids::uuid> usable(handles[0].GetTargetsInfo().UsableTargets.begin(),
                                        handles[0].GetTargetsInfo().UsableTargets.end());
    EXPECT_EQ(usable, (std::set<boost::uuids::uuid>{U(kPoliciesPc1), U(kPoliciesOffice)}));
    EXPECT_THAT(handles[2].GetTargetsInfo().UsableTargets, ElementsAre(U(kPoliciesLab)));

    // The reader may use nothing; without the flag the targets stay unread.
    std::vector<ModifyHandle> reader{ModifyHandle(lab[0])};
    Read(reader, kPoliciesReader);
    EXPECT_THAT(reader[0].GetTargetsInfo().UnusableTargets, ElementsAre(U(kPoliciesLab)));
    EXPECT_THAT(reader[0].GetTargetsInfo().UsableTargets, IsEmpty());
    std::vector<ModifyHandle> untouched{ModifyHandle(lab[0])};
    // The carrier is still returned without the flag. Only the target lists are missing, and
    // asking for them throws instead of giving empty lists, so unread differs from none.
    EXPECT_EQ(Read(untouched, kPoliciesAdmin, false).size(), 1u);
    EXPECT_THROW(untouched[0].GetTargetsInfo(), std::runtime_error);
}

TEST_F(TransportPolicyReadsTest, HandleListsThatCannotBeAnsweredAreRefused)
{
    const auto stored = CreateExclusions({kPoliciesPc1}, {"a"});
    Identification unknown;
    unknown.mutable_uuid()->set_uuid(PoliciesUuid(777));
    Identification malformed;
    malformed.mutable_uuid()->set_uuid("not-a-uuid");
    // Each case pairs a list with the full text of its error, so rewording a message in the mapper
    // breaks this test. In the second case the first object exists: one unknown object is enough
    // to refuse the whole list.
    const struct
    {
        std::vector<Identification> objects;
        std::string message;
    } cases[] = {
        {{stored[0], stored[0]},
         "PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPoliciesNoTransaction: Duplicate "
         "transported object uuid in input list."},
        {{stored[0], unknown},
         "PolicyTransportedObjectMapperBase::ReadTransportPolicyNoTransaction: Cannot load policy."},
        {{malformed}, "Invalid UUID string at position 0: hex digit expected"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // The handles are built outside the checked lambda, so even a malformed uuid must not
        // throw here; the error has to come from the read.
        std::vector<ModifyHandle> handles(c.objects.begin(), c.objects.end());
        EXPECT_THAT([&] { Read(handles, kPoliciesAdmin); }, ThrowsMessage<std::runtime_error>(c.message));
    }
    // An empty list is valid input: it gives no carriers and no error.
    std::vector<ModifyHandle> none;
    EXPECT_THAT(Read(none, kPoliciesAdmin), IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
