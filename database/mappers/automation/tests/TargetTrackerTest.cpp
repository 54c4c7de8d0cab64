#include <boost/uuid/string_generator.hpp>
#include <string>
#include <vector>

#include "DataDefinition/Trigger/clienttriggertargetsdiff_proto.pb.h"
#include "database/mappers/automation/tests/ClientTriggerTestBase.h"
#include "database/testing/DeadlockBlocker.h"
#include "database/testing/Statements.h"
#include "messages/catalogue/TasksTriggers.h"

// The background application of pending targets: portions of at most 100
// rows per call, removals before additions, each portion with its counts and
// the rest of the difference in one transaction.

namespace Brix::Testing
{
namespace
{

using Brix::Common::DataDefinition::Trigger::ClientTriggerTargetsDiff;
using Brix::Common::DataDefinition::Trigger::TargetInfo;

class TargetTrackerTest : public CClientTriggerTest
{
protected:
    void SetUp() override
    {
        CClientTriggerTest::SetUp();
        m_group = CreateTrigger(StoreTask("Scan"), "Nightly");
    }

    /// Leaves the difference pending in the group's row, as a target change
    /// with the processor running does.
    void Leave(const ClientTriggerTargetsDiff& diff)
    {
        std::string hex;
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (const unsigned char c : diff.SerializeAsString())
            hex += std::string{kDigits[c >> 4], kDigits[c & 15]};
        ExecuteStatements(s_db->Cs(),
                          {"UPDATE tbl_automation_client_trigger_groups SET unprocessed_targets = 0x" + hex +
                           " WHERE trigger_group_uuid = " + Bytes(m_group.uuid().uuid())});
    }

    static void Add(google::protobuf::RepeatedPtrField<TargetInfo>& list, const std::string& uuid, int id,
                    int type)
    {
        TargetInfo& info = *list.Add();
        info.mutable_targetuuid()->set_uuid(uuid);
        info.set_targetid(id);
        info.set_targettype(static_cast<Brix::Common::DataDefinition::StaticObject::StaticObjectType>(type));
    }

    /// One call: "finished/rows/computers listed".
    std::string Step()
    {
        Identification result;
        Mapper::UuidTexts computers;
        bool finished = false;
        m_tracker->ModifyClientTriggerTargets(m_group.uuid(), result, computers, finished);
        EXPECT_EQ(result.versionguard(), Fresh(m_group).versionguard());
        std::string listed;
        for (const std::string& computer : computers)
            listed += computer.substr(24) + " ";
        return std::string(finished ? "done" : "more") + "/" +
               Committed("SELECT COUNT(*) FROM tbl_automation_client_triggers") + "/" + listed;
    }

    std::string Counts()
    {
        return Committed(
            "SELECT target_computers_count, target_static_groups_count, target_dynamic_groups_count "
            "FROM tbl_automation_client_trigger_groups WHERE trigger_group_uuid = " +
            Bytes(m_group.uuid().uuid()));
    }

    std::string TriggerUuids()
    {
        return Committed(
            "SELECT LOWER(INSERT(INSERT(INSERT(INSERT(HEX(trigger_uuid), 9, 0, '-'), 14, 0, '-'), "
            "19, 0, '-'), 24, 0, '-')) FROM tbl_automation_client_triggers ORDER BY trigger_id");
    }

    std::string RowTargetsOf() { return RowTargets(m_group); }

    Identification m_group;
};

/// 250 additions over the seeded targets, each named many times; one of
/// them names a computer that the hierarchy does not hold.
ClientTriggerTargetsDiff ManyAdditions()
{
    const std::vector<std::pair<std::string, int>> targets{{kAutomationPc2, 11},
                                                           {kAutomationPc1, 11},
                                                           {kAutomationOffice, 10},
                                                           {kAutomationWindows, 70},
                                                           {kAutomationLab, 10}};
    ClientTriggerTargetsDiff diff;
    for (int i = 0; i < 250; ++i)
    {
        const auto& [uuid, type] = targets[i % targets.size()];
        TargetInfo& info = *diff.add_addedtargets();
        info.mutable_targetuuid()->set_uuid(i == 245 ? AutomationUuid(199) : uuid);
        info.set_targetid(i);
        info.set_targettype(static_cast<Brix::Common::DataDefinition::StaticObject::StaticObjectType>(type));
    }
    return diff;
}

TEST_F(TargetTrackerTest, AdditionsGoInPortionsOfAHundred)
{
    Leave(ManyAdditions());
    ASSERT_EQ(m_tracker->GetAllUnprocessedTriggerGroups().size(), 1u);
    // Each computer is listed once and in order, whether or not it got a row.
    EXPECT_EQ(Step(), "more/100/000000000101 000000000102 ");
    EXPECT_EQ(Counts(), "40|40|20");
    EXPECT_EQ(Step(), "more/200/000000000101 000000000102 ");
    EXPECT_EQ(Step(), "done/249/000000000101 000000000102 000000000199 ");
    EXPECT_EQ(Counts(), "99|100|50");
    EXPECT_TRUE(m_tracker->GetAllUnprocessedTriggerGroups().empty());
    EXPECT_EQ(Committed("SELECT unprocessed_targets IS NULL FROM tbl_automation_client_trigger_groups"), "1");
    // Nothing pending: finished at once, nothing more written.
    EXPECT_EQ(Step(), "done/249/");
}

TEST_F(TargetTrackerTest, RemovalsComeFirst)
{
    ClientTriggerTargetsDiff diff;
    for (int i = 0; i < 30; ++i)
        Add(*diff.mutable_addedtargets(), kAutomationLab, 4, 10);
    Leave(diff);
    EXPECT_EQ(Step(), "done/30/");
    std::vector<std::string> made;
    {
        std::string rows = TriggerUuids();
        for (std::size_t at = 0; at < rows.size(); at += 37)
            made.push_back(rows.substr(at, 36));
    }
    ASSERT_EQ(made.size(), 30u);

    ClientTriggerTargetsDiff next;
    for (const std::string& trigger : made)
        Add(*next.mutable_removedtargets(), trigger, 4, 51);
    for (int i = 0; i < 10; ++i)
        Add(*next.mutable_addedtargets(), kAutomationPc3, 103, 11);
    Leave(next);
    EXPECT_EQ(Step(), "more/0/");
    EXPECT_EQ(m_tracker->GetClientTriggerGroup(m_group.uuid())->GetTargetsDiff().addedtargets_size(), 10);
    EXPECT_EQ(Step(), "done/10/000000000103 ");
    EXPECT_EQ(Counts(), "10|0|0");
}

TEST_F(TargetTrackerTest, AnUnknownGroupIsReportedAndClearsTheIdentification)
{
    Identification result = m_group;
    Mapper::UuidTexts computers;
    bool finished = false;
    m_tracker->ModifyClientTriggerTargets(MakeUuid(AutomationUuid(4040)), result, computers, finished);
    EXPECT_FALSE(result.has_uuid());
    EXPECT_FALSE(finished);
    EXPECT_EQ(m_tracker->GetClientTriggerGroup(MakeUuid(AutomationUuid(4040))), nullptr);
}

// A computer that leaves the hierarchy after its trigger was made, before
// the orphan check, loses the trigger again and is not listed.
TEST_F(TargetTrackerTest, ATargetGoneBeforeTheOrphanCheckLosesItsTrigger)
{
    ClientTriggerTargetsDiff diff;
    Add(*diff.mutable_addedtargets(), kAutomationPc1, 101, 11);
    Add(*diff.mutable_addedtargets(), kAutomationPc2, 102, 11);
    Leave(diff);
    // The second change is the store of the second computer's trigger.
    int changes = 0;
    m_changes->AddListener(std::make_shared<CChangeProbe>(
        [&](CChangeProbe::Work&)
        {
            if (++changes != 2)
                return;
            std::lock_guard lock(m_hierarchy->hierarchyMutex);
            m_hierarchy->EraseMember(boost::uuids::string_generator()(kAutomationPc2));
        }));
    EXPECT_EQ(Step(), "done/1/000000000101 ");
    EXPECT_EQ(RowTargetsOf(), kAutomationPc1);
    EXPECT_EQ(Counts(), "1|0|0");
}

// A deadlock in the middle of a portion repeats the portion whole: no row is
// made twice and the rest of the difference is that of the committing attempt.
TEST_F(TargetTrackerTest, ADeadlockedPortionIsAppliedOnce)
{
    Leave(ManyAdditions());
    const auto blocker = DeadlockAtChange(50);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Step(), "more/100/000000000101 000000000102 ");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NO_THROW(blocker->Finish());
    EXPECT_EQ(out, "Retrying deadlocked transaction ...\n");
    EXPECT_EQ(m_tracker->GetClientTriggerGroup(m_group.uuid())->GetTargetsDiff().addedtargets_size(), 150);
}

}  // namespace
}  // namespace Brix::Testing
