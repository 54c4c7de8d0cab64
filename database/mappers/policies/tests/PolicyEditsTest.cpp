/*
 * Follows single policies through creation, reading, modification and removal. Create stores and
 * places a policy and empties the audit log; a test then acts on it through the mapper, reads the
 * outcome back with Get or directly from the table with Row, and compares the audit entries. The
 * identification returned by creation carries a version guard that the next modification or
 * removal has to present, and each stored change gives a new one. Refusals are compared by their
 * text or exception type, mostly followed by a look at the unchanged row.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/Statements.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/LocalizedCode.h"

// Creation, reading and modification of policies through the mapper: the
// stored row, the compressed data, the audit entries, the rights asked and
// the stale-guard refusal.

namespace Brix::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Text with enough repetition to compress and enough variety not to
/// collapse to nothing.
std::string PolicyText(std::size_t size)
{
    static const std::vector<std::string> words{"allow",    "deny", "scan", "update",
                                                "firewall", "rule", "=",    ";"};
    std::string text;
    // A fixed start value makes the text the same in each run, so a failure can be repeated.
    unsigned state = 7;
    while (text.size() < size)
    {
        // The unsigned product wraps round by definition. From 7 the first state is 3429651764;
        // its upper bits give 52332, whose remainder by 8 picks "firewall", and the number
        // appended is 77, so the text begins "firewall77". The lowest bits are left out because in
        // such a generator they repeat after a few steps.
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % words.size()];
        text += std::to_string((state >> 8) % 1000);
    }
    // The last round may run past the size, so the end is cut to give exactly the length asked
    // for.
    text.resize(size);
    return text;
}

class CPolicyEditsTest : public CPoliciesMapperTest
{
protected:
    static Mapper::StaticObjectData Data(const std::string& name, const std::string& description = "")
    {
        Mapper::StaticObjectData data;
        data.set_name(name);
        data.set_description(description);
        return data;
    }
    // The default product is the one Create uses, so a modification built with this helper keeps
    // the product and is not refused for it.
    static Mapper::PolicyData Policy(const std::string& data, const std::string& product = "P")
    {
        Mapper::PolicyData policy;
        policy.set_data(data);
        policy.set_product(product);
        return policy;
    }
    static Mapper::Uuid U(const std::string& text)
    {
        Mapper::Uuid uuid;
        uuid.set_uuid(text);
        return uuid;
    }

    /// A policy created by the admin and placed, with the audit log emptied.
    Mapper::StaticObjectIdentification Create(const std::string& name, const std::string& data = "x",
                                              bool hidden = false, bool locked = false)
    {
        // The description is "d" and the product "P", which the expected rows below rely on.
        Mapper::StaticObjectIdentification created;
        m_mapper->CreatePolicy(m_audit, kPoliciesAdmin, Data(name, "d"), Policy(data), hidden, locked,
                               created);
        // Without a placement the admin could neither read nor modify the policy. The restart
        // inside also makes later reads come from the database, while the guard in the returned
        // identification stays current because no policy row is touched.
        PlacePolicy(created.uuid().uuid());
        m_audit.entries.clear();
        return created;
    }

    /// Name, description, product, removed, is_locked and envelope_for of the
    /// committed row.
    static std::string Row(const std::string& uuid)
    {
        return Committed(
            "SELECT policy_name, policy_description, policy_product, removed, is_locked, envelope_for FROM "
            "tbl_policies WHERE policy_uuid = " +
            Bytes(uuid));
    }

    struct Read
    {
        Mapper::StaticObjectIdentification identification;
        Mapper::StaticObjectData data;
        Mapper::PolicyData policy;
    };
    Read Get(const std::string& uuid)
    {
        Read read;
        m_mapper->GetPolicy(kPoliciesAdmin, U(uuid), read.identification, read.data, read.policy);
        return read;
    }

    // Builds an identification with a guard of the test's choice, where -1 stands for no check.
    static Mapper::StaticObjectIdentification Identification(const std::string& uuid, long long guard)
    {
        Mapper::StaticObjectIdentification identification;
        identification.mutable_uuid()->set_uuid(uuid);
        identification.set_versionguard(guard);
        return identification;
    }
};

TEST_F(CPolicyEditsTest, APolicyOfOneMebibyteIsStoredCompressedAndReadBackWhole)
{
    // The size makes the stored length telling: the column must stay below 524288 bytes, half of
    // the text, which uncompressed data could not.
    const std::string text = PolicyText(1024 * 1024);
    Mapper::StaticObjectIdentification created;
    // The name holds the three characters that are escaped in audit messages. The entry shows each
    // behind a backslash, while the row and the policy read back keep the name as given.
    m_mapper->CreatePolicy(m_audit, kPoliciesAdmin, Data("Big;#\\", "about"), Policy(text, "Firewall"), false,
                           false, created);
    const std::string uuid = created.uuid().uuid();
    EXPECT_THAT(m_audit.entries, ElementsAre("0x71000000000045b " + uuid +
                                             " 0x710000000000447 ICU(4294968383;Big\\;\\#\\\\)"));
    EXPECT_EQ(Row(uuid), "Big;#\\|about|Firewall|0|0|0");
    EXPECT_LT(std::stoll(Committed("SELECT LENGTH(policy_data) FROM tbl_policies WHERE policy_uuid = " +
                                   Bytes(uuid))),
              static_cast<long long>(text.size() / 2));
    // The guard handed out is the transaction id of the object's change-log row, which ties later
    // version checks to that row.
    EXPECT_EQ(std::stoll(Committed(
                  "SELECT transaction_id FROM tbl_static_object_changes WHERE object_uuid = " + Bytes(uuid))),
              created.versionguard());

    PlacePolicy(uuid);
    const Read read = Get(uuid);
    EXPECT_EQ(read.identification.uuid().uuid(), uuid);
    EXPECT_EQ(read.identification.versionguard(), created.versionguard());
    EXPECT_EQ(read.data.name(), "Big;#\\");
    EXPECT_EQ(read.data.description(), "about");
    EXPECT_EQ(read.policy.product(), "Firewall");
    // Reading expands the data, so the caller gets plain text and the flag says so.
    EXPECT_FALSE(read.policy.compressed());
    // A plain comparison, because EXPECT_EQ would print both texts of a mebibyte on failure.
    EXPECT_TRUE(read.policy.data() == text);
}

TEST_F(CPolicyEditsTest, HiddenWinsOverLockedAndOnlyLockedIsStoredAsLocked)
{
    struct Case
    {
        bool hidden;
        bool locked;
        const char* isLocked;
    };
    // Locked alone gives "1". Locked together with hidden gives "0", so a hidden policy cannot be
    // recognised by this column.
    for (const Case& c :
         {Case{false, false, "0"}, Case{false, true, "1"}, Case{true, true, "0"}, Case{true, false, "0"}})
    {
        SCOPED_TRACE(std::to_string(c.hidden) + std::to_string(c.locked));
        // All four policies bear the name "Kind", so a name need not be unique.
        const auto created = Create("Kind", "x", c.hidden, c.locked);
        EXPECT_EQ(Committed("SELECT is_locked FROM tbl_policies WHERE policy_uuid = " +
                            Bytes(created.uuid().uuid())),
                  c.isLocked);
        bool locked = false;
        // Asked after the restart in Create, so the answer rests on the stored column and must
        // agree with it.
        m_mapper->IsPolicyLocked(kPoliciesAdmin, created.uuid(), locked);
        EXPECT_EQ(locked, std::string(c.isLocked) == "1");
    }
}

TEST_F(CPolicyEditsTest, CreationWithoutTheWriteRightFailsAfterItsAuditEntryAndWritesNoRow)
{
    Mapper::StaticObjectIdentification created;
    // There is no policy to name yet, so the refusal names the access type of policies and the
    // write right.
    EXPECT_EQ(FailureText(
                  [&] {
                      m_mapper->CreatePolicy(m_audit, kPoliciesReader, Data("Nope"), Policy("x"), false,
                                             false, created);
                  }),
              "AuthorizeUser: User " + kPoliciesReader +
                  " is not authorized to access object 00000000-0000-0000-7004-000000000022 for: write");
    // The attempt is recorded before the right is checked, with "-" in place of the uuid because
    // none was assigned.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x71000000000045b - 0x710000000000447 ICU(4294968383;Nope)"));
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies"), "0");
}

TEST_F(CPolicyEditsTest, EachChangedPartOfAPolicyWritesItsOwnEntry)
{
    struct Case
    {
        const char* name;
        const char* description;
        const char* data;
        std::vector<std::string> details;
    };
    // Each case starts from a fresh policy with name "Old", description "d" and data "x". When
    // name and data change together the entry for the name comes first, and the one for the data
    // already uses the new name "Two".
    const std::vector<Case> cases{
        {"New;\\", "d", "x", {"ICU(4294968385;Old;New\\;\\\\)"}},
        {"Old", "e#", "x", {"ICU(4294969616;Old;e\\#)"}},
        {"Old", "d", "y", {"ICU(4294968384;Old)"}},
        {"Two", "d", "y", {"ICU(4294968385;Old;Two)", "ICU(4294968384;Two)"}},
        {"Old", "d", "x", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + "|" + c.description + "|" + c.data);
        const auto created = Create("Old");
        const std::string uuid = created.uuid().uuid();
        // What the console sends back: the policy data as it was read.
        Mapper::PolicyData data = Get(uuid).policy;
        // Only the data is replaced, so the product stays the stored one; another product would
        // end the call before any of the entries compared here.
        data.set_data(c.data);
        Mapper::StaticObjectIdentification modified;
        m_mapper->ModifyPolicy(m_audit, kPoliciesAdmin, created, Data(c.name, c.description), data, modified);

        std::vector<std::string> expected;
        for (const auto& detail : c.details)
            expected.push_back("0x71000000000045b " + uuid + " 0x710000000000449 " + detail);
        // Whole lists are compared, so the order counts and the last case demands an empty log.
        EXPECT_EQ(m_audit.entries, expected);
        // The row is stored even when nothing differs.
        EXPECT_GT(modified.versionguard(), created.versionguard());
        EXPECT_EQ(Row(uuid), std::string(c.name) + "|" + c.description + "|P|0|0|0");
        EXPECT_EQ(Get(uuid).policy.data(), c.data);
    }
}

TEST_F(CPolicyEditsTest, AStaleGuardIsRefusedAndMinusOneSkipsTheCheck)
{
    const auto created = Create("Guarded");
    const std::string uuid = created.uuid().uuid();
    Mapper::StaticObjectIdentification first;
    // This modification stores a new version, so the guard in the first identification is outdated
    // from here on.
    m_mapper->ModifyPolicy(m_audit, kPoliciesAdmin, created, Data("First", "d"), Policy("x"), first);

    Mapper::StaticObjectIdentification stale;
    // The guard from creation is presented a second time. The refused call must leave the row at
    // "First", the state of the accepted change.
    EXPECT_THROW(
        m_mapper->ModifyPolicy(m_audit, kPoliciesAdmin, created, Data("Stale", "d"), Policy("x"), stale),
        Brix::Common::Database::CVersionConflictException);
    EXPECT_EQ(Row(uuid), "First|d|P|0|0|0");

    Mapper::StaticObjectIdentification forced;
    // The guard -1 overwrites whatever version is stored, and the result still carries a newer
    // guard than the first modification did.
    m_mapper->ModifyPolicy(m_audit, kPoliciesAdmin, Identification(uuid, -1), Data("Forced", "d"),
                           Policy("x"), forced);
    EXPECT_EQ(Row(uuid), "Forced|d|P|0|0|0");
    EXPECT_GT(forced.versionguard(), first.versionguard());
}

TEST_F(CPolicyEditsTest, TheProductOfAPolicyNeverChanges)
{
    const auto created = Create("Typed");
    Mapper::StaticObjectIdentification modified;
    // Name, description and data equal the stored ones, so the product alone causes the refusal,
    // even for the admin with a current guard.
    EXPECT_EQ(FailureText(
                  [&]
                  {
                      m_mapper->ModifyPolicy(m_audit, kPoliciesAdmin, created, Data("Typed", "d"),
                                             Policy("x", "Other"), modified);
                  }),
              "Cannot change type of policy");
    EXPECT_EQ(Row(created.uuid().uuid()), "Typed|d|P|0|0|0");
}

TEST_F(CPolicyEditsTest, ARemovedPolicyCannotBeReadOrModifiedAndTheReaderCannotModify)
{
    const auto kept = Create("Kept");
    // The reader can see the policy but lacks the right to change it, and the presented guard is
    // current, so the refusal concerns the right and not the version.
    EXPECT_THROW(
        {
            Mapper::StaticObjectIdentification modified;
            m_mapper->ModifyPolicy(m_audit, kPoliciesReader, kept, Data("Mine", "d"), Policy("x"), modified);
        },
        Brix::Common::Security::CSecurityException);
    EXPECT_EQ(Row(kept.uuid().uuid()), "Kept|d|P|0|0|0");

    const auto removed = Create("Gone");
    const std::string uuid = removed.uuid().uuid();
    m_mapper->RemovePolicy(m_audit, kPoliciesAdmin, removed);
    // A removed policy is refused like one outside the user's rights, and the text names no
    // particular right, unlike the refusals that end in "for: use" or "for: write".
    const std::string refusal = "User " + kPoliciesAdmin + " is not authorized to access object " + uuid;
    EXPECT_EQ(FailureText([&] { Get(uuid); }), refusal);
    Mapper::StaticObjectIdentification modified;
    // The guard -1 lifts only the version check and does not bring a removed policy back.
    EXPECT_EQ(FailureText(
                  [&]
                  {
                      m_mapper->ModifyPolicy(m_audit, kPoliciesAdmin, Identification(uuid, -1), Data("Back"),
                                             Policy(""), modified);
                  }),
              refusal);
}

TEST_F(CPolicyEditsTest, ADamagedRowFailsClearlyAndLeavesTheOtherPoliciesWorking)
{
    const auto damaged = Create("Damaged");
    const auto other = Create("Other", "fine");
    const std::string uuid = damaged.uuid().uuid();
    // The bytes are written past the mapper and are no valid compressed data. There is no restart
    // afterwards, so the failure below shows that the data is read from the row when it is asked
    // for.
    ExecuteStatements(s_db->Cs(),
                      {"UPDATE tbl_policies SET policy_data = 0xffff WHERE policy_uuid = " + Bytes(uuid)});

    EXPECT_EQ(FailureText([&] { Get(uuid); }),
              "CPolicyRecord: stored policy data of " + uuid + " is damaged");
    EXPECT_EQ(Get(other.uuid().uuid()).policy.data(), "fine");
    // The damaged policy still counts, since counting does not need its data.
    EXPECT_EQ(m_mapper->GetPoliciesCount(kPoliciesAdmin), 2);
    Mapper::UuidMessages both;
    *both.Add() = damaged.uuid();
    *both.Add() = other.uuid();
    // Products are answered for both policies, so this call does not expand the data either.
    EXPECT_THAT(m_mapper->GetPoliciesProducts(both), ElementsAre("P", "P"));
    // Both policies have the product "P", so the search for "Firewall" passes the damaged row
    // without failing and removes nothing.
    EXPECT_THAT(m_mapper->RemovePoliciesByProducts(m_audit, {"Firewall"}, kPoliciesAdmin), IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
