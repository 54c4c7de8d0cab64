#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "kernel/confeng/CEModuleManager.h"
#include "kernel/confeng/ConfigEngineModuleResource.h"
#include "kernel/modhost/ConfigEngineBinding.h"
#include "kernel/modhost/ConfigEngineBlocks.h"
#include "kernel/modhost/HostServices.h"
#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/standin/StandInConfigEngine.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"

// Export and import of policies through the in-process configuration engine:
// what a user may read is exported, an import creates new ordinary policies
// with their audit entries, and a refused or failing import writes nothing.

namespace Brix::Testing
{
namespace
{

namespace ModuleHost = Brix::Kernel::ModuleHost;
using Brix::Common::DataDefinition::Policy::ExportedPolicies;
using Brix::Common::Security::CSecurityException;
using Brix::Common::Security::CUserContext;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

/// A console user who may do everything in the engine; the store decides
/// his rights through the hierarchy.
class CConsoleUser : public Brix::Common::Security::CSystemUser
{
public:
    explicit CConsoleUser(std::string uuid) : m_uuid(std::move(uuid)) {}
    std::string GetUuid() const override { return m_uuid; }

private:
    std::string m_uuid;
};

/// The recorded entries with each change id appended as " change=<id>".
class CChangeIdAuditLog : public CRecordingAuditLog
{
public:
    // The id is appended to the entry written last, so a creation entry and its change id form one
    // string that a test can split again by a known prefix.
    void AddChangeIdToLastLog(const std::string& changeId) override
    {
        Last("AddChangeIdToLastLog") += " change=" + changeId;
    }
};

// Joins the database side of the base fixture to an engine resource built over the test's own
// module manager. A test calls the mapper with m_engine and reads the result from the audit log,
// the output arguments or the committed rows.
class CPolicyExchangeTest : public CPoliciesMapperTest
{
protected:
    void SetUp() override
    {
        CPoliciesMapperTest::SetUp();
        m_modules->SetModule(ModuleHost::kModuleConfigEngine,
                             ModuleHost::MakeModuleHandle(&ModuleHost::StandIn::ConfigEngineEntry));
        ModuleHost::RegisterTransactionNoticeService(m_modules);
    }
    void TearDown() override
    {
        // Clears the service that SetUp registered. The call names no module manager, so the
        // registration does not end by itself with m_modules.
        ModuleHost::SetKernelHostService(ModuleHost::kTransactionNoticeService, 2, nullptr);
        CPoliciesMapperTest::TearDown();
    }

    static CUserContext Context(const std::string& user)
    {
        return CUserContext(std::make_shared<CConsoleUser>(user));
    }

    /// The export of the listed policies (all when none are listed) as the admin.
    ExportedPolicies Export(const std::vector<std::string>& policies, std::vector<std::string>& uuids,
                            const std::string& user = kPoliciesAdmin)
    {
        // An empty list stays an empty message, which the mapper takes as a request for every
        // policy the user may read.
        Mapper::UuidMessages listed;
        for (const std::string& policy : policies)
            listed.Add()->set_uuid(policy);
        ExportedPolicies exported;
        // The entry goes to m_audit, and uuids is filled in parallel with the items: uuids[i]
        // belongs to exported.policies(i).
        m_mapper->ExportPolicies(m_audit, user, listed, exported, uuids, *m_engine);
        return exported;
    }

    /// Name, description, product and data of each exported item.
    static std::vector<std::string> Items(const ExportedPolicies& exported)
    {
        std::vector<std::string> items;
        for (const auto& item : exported.policies())
            items.push_back(item.object_data().name() + "|" + item.object_data().description() + "|" +
                            item.policy_data().product() + "|" + item.policy_data().data());
        return items;
    }

    // Turns the raw bytes of a uuid into its text form. The copy takes 16 bytes whatever the
    // length of the argument, so the caller must check the size first.
    static std::string Text(const std::string& uuidBytes)
    {
        boost::uuids::uuid uuid{};
        std::memcpy(uuid.data, uuidBytes.data(), sizeof uuid.data);
        return boost::uuids::to_string(uuid);
    }

    // Must be declared before m_engine, whose initializer copies this pointer; members are
    // initialized in declaration order.
    std::shared_ptr<ModuleHost::CModuleManager> m_modules = std::make_shared<ModuleHost::CModuleManager>();
    std::shared_ptr<Brix::Kernel::Common::CConfigEngineModuleResource> m_engine =
        std::make_shared<Brix::Kernel::Common::CConfigEngineModuleResource>(
            std::make_shared<Brix::Kernel::Common::CCEModuleManager>(m_modules), "Server", nullptr);
};

// A round trip: two readable policies are exported, imported again beside the originals, and
// checked through the returned uuids, the audit entries and the table.
TEST_F(CPolicyExchangeTest, AnExportOfAllIsImportedAsNewPoliciesWithTheirAuditEntries)
{
    const std::string first = StorePolicyRecord("First", "one", "firewall", R"({"a":1})");
    const std::string second = StorePolicyRecord("Sec;ond", "two", "antivirus", R"({"b":2})");
    // Not placed: nobody's rights reach it, so it is left out without error.
    const std::string unreadable = StorePolicyRecord("Hidden away", "", "firewall", "{}");
    // The placement is what makes these two readable to the exporting user; the third record is
    // left out of it on purpose.
    PlacePoliciesInRoot({first, second});

    std::vector<std::string> uuids;
    const ExportedPolicies exported = Export({}, uuids);
    // The order of an export of all is not part of the contract tested here, so both uuid lists
    // are sorted before they are compared.
    std::vector<std::string> expected{first, second};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> sorted = uuids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    ASSERT_EQ(exported.policies_size(), 2);
    // Because the order is open, each item is matched to its expected text through the uuid at the
    // same index.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Items(exported)[static_cast<std::size_t>(i)], uuids[static_cast<std::size_t>(i)] == first
                                                                    ? R"(First|one|firewall|{"a":1})"
                                                                    : R"(Sec;ond|two|antivirus|{"b":2})");
    // One entry covers the whole export, although two policies were exported.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x71000000000045b - 0x7100000000009f3 ICU(4294968843)"));

    // A log of its own keeps the export entry out, so the import entry is at index 0 and the
    // creations follow from index 1.
    CChangeIdAuditLog audit;
    Mapper::UuidBytes imported;
    m_mapper->ImportPolicies(audit, Context(kPoliciesAdmin), exported, *m_engine, imported);
    ASSERT_EQ(imported.size(), 2u);
    std::vector<std::string> created;
    for (const std::string& bytes : imported)
    {
        // Stops the test before Text would read past a shorter string.
        ASSERT_EQ(bytes.size(), 16u);
        created.push_back(Text(bytes));
        EXPECT_NE(created.back(), first);
        EXPECT_NE(created.back(), second);
    }
    EXPECT_NE(created[0], created[1]);
    // One entry for the import itself and one for each of the two created policies.
    ASSERT_EQ(audit.entries.size(), 3u);
    EXPECT_EQ(audit.entries[0], "0x71000000000045b - 0x7100000000009f4 ICU(4294968832)");
    // Each creation names its policy (escaped), its new uuid and its own
    // change id.
    std::vector<std::string> changeIds;
    for (std::size_t i = 0; i < 2; ++i)
    {
        // Creations are logged in the order of the message, so item i matches created[i] and entry
        // i + 1. The semicolon separates arguments inside ICU(...), which is why the name Sec;ond
        // is expected as Sec\;ond.
        const std::string name = exported.policies(static_cast<int>(i)).object_data().name();
        const std::string head = "0x71000000000045b " + created[i] + " 0x710000000000447 ICU(4294968383;" +
                                 (name == "Sec;ond" ? "Sec\\;ond" : name) + ") change=";
        // Must be an ASSERT: the substr below starts at head.size() and would throw on an entry
        // shorter than that.
        ASSERT_EQ(audit.entries[i + 1].substr(0, head.size()), head);
        changeIds.push_back(audit.entries[i + 1].substr(head.size()));
        EXPECT_FALSE(changeIds.back().empty());
    }
    EXPECT_NE(changeIds[0], changeIds[1]);
    // The new rows are ordinary policies with the exported content.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Committed("SELECT policy_name, policy_description, policy_product, removed, is_locked, "
                            "envelope_for FROM tbl_policies WHERE policy_uuid = " +
                            Bytes(created[i])),
                  exported.policies(static_cast<int>(i)).object_data().name() + "|" +
                      exported.policies(static_cast<int>(i)).object_data().description() + "|" +
                      exported.policies(static_cast<int>(i)).policy_data().product() + "|0|0|0");
    // Three records stored at the start plus two imported ones; the originals are neither replaced
    // nor merged.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies"), "5");
    EXPECT_EQ(std::find(uuids.begin(), uuids.end(), unreadable), uuids.end());
}

// Contrasts two outcomes for a listed policy: one the user has no rights to is dropped silently,
// while one he has rights to but that cannot be loaded ends the export with an exception.
TEST_F(CPolicyExchangeTest, ListedPoliciesAreExportedInTheirOrderAndOneThatWillNotLoadFailsTheExport)
{
    const std::string first = StorePolicyRecord("First", "", "firewall", "1");
    const std::string second = StorePolicyRecord("Second", "", "firewall", "2");
    const std::string unreadable = StorePolicyRecord("Unreadable", "", "firewall", "3");
    PlacePoliciesInRoot({first, second});

    std::vector<std::string> uuids;
    // The unreadable policy sits between the other two, which shows that skipping it neither stops
    // the export nor shifts uuids against the items.
    const ExportedPolicies exported = Export({second, unreadable, first}, uuids);
    EXPECT_EQ(uuids, (std::vector<std::string>{second, first}));
    EXPECT_THAT(Items(exported), ElementsAre("Second||firewall|2", "First||firewall|1"));

    // A readable policy that is gone: its placement stays, its row is marked removed.
    ExecuteOn(s_db->Cs(), "UPDATE tbl_policies SET removed = 1 WHERE policy_uuid = " + Bytes(second));
    // The rights check still passes for the second policy because its placement remains, so the
    // failure comes from the load. It is reported with the wording of a refused access and names
    // that policy, even though the first one could be exported.
    EXPECT_THAT(
        [&] {
            Export({first, second}, uuids);
        },
        ThrowsMessage<CSecurityException>("User " + kPoliciesAdmin + " is not authorized to access object " +
                                          second));
}

// Uses one two-item message for both a refusal by rights and a failure halfway, then an empty
// message as the smallest import that succeeds.
TEST_F(CPolicyExchangeTest, ImportsThatAreRefusedOrFailWriteNothing)
{
    ExportedPolicies policies;
    for (const char* name : {"Kept", "Too long"})
    {
        auto* item = policies.add_policies();
        item->mutable_object_data()->set_name(name);
        item->mutable_policy_data()->set_product("firewall");
        item->mutable_policy_data()->set_data("{}");
    }
    // The second product is longer than its column allows.
    policies.mutable_policies(1)->mutable_policy_data()->set_product(std::string(300, 'p'));
    // The same vector is passed to all three imports, so the later checks for emptiness also show
    // that no earlier call left a uuid in it.
    Mapper::UuidBytes imported;

    EXPECT_THAT(
        [&] { m_mapper->ImportPolicies(m_audit, Context(kPoliciesReader), policies, *m_engine, imported); },
        ThrowsMessage<CSecurityException>("AuthorizeUser: User " + kPoliciesReader +
                                          " is not authorized to access object " +
                                          Mapper::kPoliciesAccessObject + " for: write"));
    // The refusal comes before the import entry is written, so not even the attempt appears in the
    // log.
    EXPECT_TRUE(m_audit.entries.empty());
    // The first item is stored before the second fails: the failure takes it back.
    EXPECT_THAT(
        [&] { m_mapper->ImportPolicies(m_audit, Context(kPoliciesAdmin), policies, *m_engine, imported); },
        ThrowsMessage<Brix::Common::Database::CDatabaseException>(HasSubstr("too large to fit")));
    // No uuid is handed out for the first item, whose row was rolled back with the rest.
    EXPECT_TRUE(imported.empty());
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies"), "0");

    // An empty message writes the import entry alone.
    m_audit.entries.clear();
    // The log was cleared just before, so the entry expected below can only come from this call.
    m_mapper->ImportPolicies(m_audit, Context(kPoliciesAdmin), ExportedPolicies(), *m_engine, imported);
    EXPECT_TRUE(imported.empty());
    EXPECT_THAT(m_audit.entries, ElementsAre("0x71000000000045b - 0x7100000000009f4 ICU(4294968832)"));
}

}  // namespace
}  // namespace Brix::Testing
