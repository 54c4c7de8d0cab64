/*
 * Exercises the hashing of target lists, the UUID text parser, the container of new and updated
 * transport policies, and the grouping of modify handles. Small helpers build UUIDs and stored
 * records, and each test sets up its own container or list, so no state passes between tests.
 * Failures are compared by their full message text, so rewording an exception in the tested code
 * breaks these tests. Within a test the order of steps matters, because later expectations count
 * what earlier calls left behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/utilities/policies/PolicyTransportedObjectInOutParameters.h"
#include "pki/crypto/Sha256.h"

namespace Brix::Common::Policies
{
namespace
{

using testing::ThrowsMessage;
using Parameters = PolicyTransportedObjectInOutParameters<PolicyTransportedExclusionData>;

// Sets just the outer two bytes and leaves the rest zero, so a test can see at once how two values
// sort and how they look as text: 0xab gives ab000000-0000-0000-0000-000000000000.
boost::uuids::uuid MakeUuid(std::uint8_t first, std::uint8_t last = 0)
{
    boost::uuids::uuid uuid{};
    uuid.data[0] = first;
    uuid.data[15] = last;
    return uuid;
}

// The version guard is fixed at 3, which lets a test recognise the stored identification after the
// record has been moved into a policy. The UUID is stored as text and is not checked here.
TransportPolicyRecord MakeRecord(const TargetsHash& hash, const char* uuid, std::int32_t policyId)
{
    TransportPolicyRecord record;
    record.targetsHash = hash;
    record.identification.mutable_uuid()->set_uuid(uuid);
    record.identification.set_versionguard(3);
    record.policyId = policyId;
    return record;
}

TEST(TargetsHashTest, IndependentOfOrderAndRepeats)
{
    UuidList empty;
    EXPECT_EQ(ComputeTargetsHash(empty), TargetsHash{});

    UuidList sorted{MakeUuid(0x01), MakeUuid(0x80)};
    const auto expected = ComputeTargetsHash(sorted);
    // The byte 0x80 is negative when read as a signed char and would then sort before 0x01, so
    // this input tells unsigned from signed ordering. The second 0x80 covers repeats.
    UuidList shuffled{MakeUuid(0x80), MakeUuid(0x01), MakeUuid(0x80)};
    EXPECT_EQ(ComputeTargetsHash(shuffled), expected);
    EXPECT_EQ(shuffled, sorted) << "sorted by unsigned bytes, repeats dropped";

    // The digest of the 16-byte forms concatenated in that order.
    std::uint8_t bytes[32] = {};
    // Each UUID takes 16 bytes, so offsets 0 and 16 are the first bytes of the two sorted values.
    // The repeated 0x80 adds no third block.
    bytes[0] = 0x01;
    bytes[16] = 0x80;
    TargetsHash direct{};
    Brix::Pki::Sha256(bytes, sizeof bytes, direct.data(), direct.size());
    EXPECT_EQ(expected, direct);
}

TEST(TargetsHashTest, BuildTargetsInfoParsesEveryTextForm)
{
    const char* forms[] = {"0102030405060708090a0b0c0d0e0f10", "{01020304-0506-0708-090A-0B0C0D0E0F10}",
                           "01020304-0506-0708-090a-0b0c0d0e0f10"};
    UuidMessages first;
    for (const auto* form : forms)
        first.Add()->set_uuid(form);
    UuidMessages none;
    // Three spellings of one UUID plus a different one leave two targets. The extra value starts
    // 01 00 and sorts before 01 02, so the parsed UUID is found at index 1.
    const auto info = BuildTargetsInfo(first, none, none, {MakeUuid(0x01, 0x10)});
    ASSERT_EQ(info.targets.size(), 2u);
    EXPECT_EQ(boost::uuids::to_string(info.targets[1]), "01020304-0506-0708-090a-0b0c0d0e0f10");
    EXPECT_TRUE(ParseUuidText("").is_nil());
}

TEST(TargetsHashTest, UuidTextErrorsNameThePosition)
{
    // The positions count from zero and include braces and dashes. In the first case the dash at 8
    // switches dashes on, two bytes fill 9 to 12, and position 13 holds a digit where the next
    // dash is due. In the braced cases, one brace and 32 digits put the closing brace at 33.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"01020304-050607-08-090a-0b0c0d0e0f10", "Invalid UUID string at position 13: dash expected"},
        {"0102030405060708090a0b0c0d0e0fxx", "Invalid UUID string at position 30: hex digit expected"},
        {"{0102030405060708090a0b0c0d0e0f10", "Invalid UUID string at position 33: unexpected end of input"},
        {"{0102030405060708090a0b0c0d0e0f10]", "Invalid UUID string at position 33: closing brace expected"},
        {"0102030405060708090a0b0c0d0e0f1011", "Invalid UUID string at position 32: unexpected extra input"},
        {"0102", "Invalid UUID string at position 4: unexpected end of input"},
    };
    for (const auto& c : cases)
        EXPECT_THAT([&] { ParseUuidText(c.text); }, ThrowsMessage<std::runtime_error>(c.error)) << c.text;
}

TEST(PolicyTransportTest, NewPoliciesAreIndexedOnceAndCarryTheProduct)
{
    Parameters parameters;
    const TargetsInfo info({MakeUuid(1)});
    const auto policy = parameters.AddNewTransportPolicy(info, MakeUuid(9));
    EXPECT_EQ(policy->policyData.product(), "varn.local.products.standalone");
    EXPECT_FALSE(policy->policyData.has_data());
    EXPECT_EQ(policy->GetTargetsHash(), info.targetsHash);
    EXPECT_THAT(
        [&] { parameters.AddNewTransportPolicy(info, MakeUuid(9)); },
        ThrowsMessage<std::runtime_error>("PolicyTransportedObjectInOutParameters::AddNewTransportPolicy: "
                                          "Transport policy with given UUID already exists."));
    // After the refused duplicate the list holds two entries while each index still holds one, so
    // the list size is not a count of distinct UUIDs.
    EXPECT_EQ(parameters.newPolicies.size(), 2u);
    EXPECT_EQ(parameters.policiesByUuid.size(), 1u);
    EXPECT_EQ(parameters.policiesByTargetsHash.size(), 1u);
    // Deletion is refused for a policy that is itself new; the next test shows it accepted for one
    // that came from a stored record.
    EXPECT_THAT(
        [&] { policy->DeleteObject({}); },
        ThrowsMessage<std::runtime_error>("PolicyTransportedObjectInOutParameters::TransportPolicyInOut::"
                                          "DeleteObject: Deletion of object from new transport policy is not "
                                          "supported."));
}

TEST(PolicyTransportTest, UpdatedPoliciesComeFromStoredRecords)
{
    Parameters parameters;
    const TargetsInfo info({MakeUuid(1)});
    // A record with an empty UUID text and policy id 0 is refused with an exception instead of
    // being added.
    EXPECT_THAT(
        [&] { parameters.AddUpdatedPolicy(MakeRecord(info.targetsHash, "", 0)); },
        ThrowsMessage<std::runtime_error>("PolicyTransportedObjectInOutParameters::AddUpdatedPolicy: Invalid "
                                          "policy"));
    std::vector<TransportPolicyRecord> records{
        MakeRecord(info.targetsHash, "0102030405060708090a0b0c0d0e0f10", 5)};
    records[0].policyData.set_data("abc");
    int made = 0;
    // The callback supplies a UUID only when a new policy has to be created. Here a stored record
    // matches the target hash, so the callback stays unused and the records are taken out of the
    // caller's vector.
    parameters.InitializeForTargets(info, records,
                                    [&]
                                    {
                                        ++made;
                                        return MakeUuid(2);
                                    });
    EXPECT_EQ(made, 0) << "a stored policy with that hash exists";
    EXPECT_TRUE(records.empty());
    ASSERT_EQ(parameters.updatedPolicies.size(), 1u);
    const auto& policy = parameters.updatedPolicies[0];
    EXPECT_EQ(policy->storedIdentification.versionguard(), 3);
    // The record carried id 5, but the updated policy starts with 0; the stored version guard and
    // the data are carried over.
    EXPECT_EQ(policy->policyId, 0);
    EXPECT_EQ(policy->policyData.data(), "abc");

    const StaticObjectIdentification object;
    policy->DeleteObject(object);
    EXPECT_EQ(policy->objectsToDelete.size(), 1u);

    // A new policy, without data, is smaller than the stored one.
    const auto fresh = parameters.AddNewTransportPolicy(info, MakeUuid(7));
    EXPECT_EQ(parameters.GetSmallestPolicyForTarget(info), fresh);
    EXPECT_EQ(parameters.GetTransportPolicy(MakeUuid(7)), fresh);
    EXPECT_THAT([&] { parameters.GetSmallestPolicyForTarget(TargetsInfo({MakeUuid(3)})); },
                ThrowsMessage<std::runtime_error>(
                    "PolicyTransportedObjectInOutParameters::GetSmallestPolicyForTarget: "
                    "No transport policy found for given targets."));
    EXPECT_THAT(
        [&] { parameters.GetTransportPolicy(MakeUuid(0xab)); },
        ThrowsMessage<std::runtime_error>("PolicyTransportedObjectInOutParameters::GetTransportPolicy: No "
                                          "transport policy found for given UUID "
                                          "ab000000-0000-0000-0000-000000000000."));
}

TEST(PolicyTransportTest, InitializeForNewTargetsCreatesAPolicy)
{
    Parameters parameters;
    std::vector<TransportPolicyRecord> none;
    const TargetsInfo info({MakeUuid(4)});
    // With no stored records for these targets, the callback is asked for a UUID and one new
    // policy appears.
    parameters.InitializeForTargets(info, none, [] { return MakeUuid(8); });
    ASSERT_EQ(parameters.newPolicies.size(), 1u);
    auto policy = parameters.GetSmallestPolicyForTarget(info);
    policy->AddNewObject(MakeUuid(5), {"c", "d", "e"});
    // The lookup returns the same object that the list holds, so an object added through one is
    // visible through the other. The second of the three texts is the description.
    EXPECT_EQ(parameters.newPolicies[0]->newObjects[0].data.description, "d");
    // The targets have no policy yet, so the callback is needed; an empty std::function throws
    // std::bad_function_call when it is called.
    EXPECT_THROW(parameters.InitializeForTargets(TargetsInfo({MakeUuid(6)}), none, {}),
                 std::bad_function_call);
}

TEST(PolicyTransportTest, HandlesGroupByPolicyInInputOrder)
{
    EXPECT_TRUE(PolicyTransportedObjectModifyHandle::GroupByTransportPolicyUuid({}).empty());
    std::vector<PolicyTransportedObjectModifyHandle> handles;
    for (const std::int64_t guard : {1, 2, 3})
    {
        StaticObjectIdentification object;
        object.set_versionguard(guard);
        handles.emplace_back(object);
        // Guards 1 and 3 go to one policy and guard 2 to another. The interleaving shows that a
        // group keeps input order even when its handles are not adjacent.
        handles.back().transportPolicyUuid = MakeUuid(guard == 2 ? 2 : 1);
    }
    const auto groups = PolicyTransportedObjectModifyHandle::GroupByTransportPolicyUuid(handles);
    ASSERT_EQ(groups.size(), 2u);
    const auto& first = groups.at(MakeUuid(1));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].objectIdentification.versionguard(), 1);
    EXPECT_EQ(first[1].objectIdentification.versionguard(), 3);

    // This handle never gets a policy UUID. One such handle makes the whole grouping throw,
    // although the three before it are valid.
    handles.emplace_back(StaticObjectIdentification());
    EXPECT_THAT(
        [&] { PolicyTransportedObjectModifyHandle::GroupByTransportPolicyUuid(handles); },
        ThrowsMessage<std::runtime_error>("PolyciTransportedObjectModifyHandle::GroupByTransportPolicyUuid: "
                                          "Handle has nil transport policy UUID."));
    EXPECT_THAT(
        [&] { handles.back().GetTargetsInfo(); },
        ThrowsMessage<std::runtime_error>("PolyciTransportedObjectModifyHandle::GetTargetsInfo: Targets info "
                                          "not set."));
}

}  // namespace
}  // namespace Brix::Common::Policies
