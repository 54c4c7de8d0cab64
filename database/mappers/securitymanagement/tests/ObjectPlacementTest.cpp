#include <gmock/gmock.h>

#include <sstream>

#include "database/mappers/securitymanagement/tests/SecurityObjectsFixture.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

constexpr std::uint64_t kGroupNotFound = 0x0000000400000018;
constexpr std::uint64_t kObjectNotFound = 0x000000040000002B;

class CObjectPlacementTest : public CSecurityObjectsTest
{
protected:
    void Move(const std::vector<std::string>& objects, const std::string& group,
              const std::string& user = kAdministrator, bool audited = true)
    {
        std::vector<Identification> identifications;
        for (const auto& object : objects)
            identifications.push_back(Id(object));
        m_mapper->ModifyObjectPlacement(audited ? &m_audit : nullptr, user, identifications, Id(group));
    }

    /// The audit entry of a move into Office: the domain also as the
    /// detail's symbol, in decimal.
    static std::string MovedToOffice(std::uint64_t domain, const std::string& object)
    {
        std::ostringstream text;
        text << "0x" << std::hex << domain << " " << object << " 0x710000000000449 ICU(4294968436;#"
             << std::dec << domain << ";All\\\\Office)";
        return text.str();
    }
};

TEST_F(CObjectPlacementTest, AnEmptyListMovesNothing)
{
    Move({}, kOffice);
    EXPECT_THAT(m_audit.calls, IsEmpty());
    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_objects_placement WHERE group_id = " + std::to_string(kOfficeId)),
        "0");
}

// Only a static group of the hierarchy takes objects; an object must have
// a placement to be moved.
TEST_F(CObjectPlacementTest, TheTargetMustBeAStaticGroupAndTheObjectPlaced)
{
    const std::string dynamicGroup = SecurityUuid(701);
    SeedDynamicGroup(dynamicGroup, kOffice);
    for (const std::string& target : {dynamicGroup, SecurityUuid(702)})
        EXPECT_EQ(LocalizedCode([&] { Move({kOperatorSet}, target); }), kGroupNotFound) << target;
    // The dynamic group was refused as such: the hierarchy knows it.
    const auto known = m_groups->GetGroupByUuidText(dynamicGroup);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->objectType, 70);
    EXPECT_EQ(LocalizedCode([&] { Move({SecurityUuid(703)}, kOffice); }), kObjectNotFound);
    EXPECT_EQ(GroupIdOf(kOperatorSet), std::to_string(kRootGroupId));
}

// A server task takes its triggers along, each with an audit entry of its
// own; the task's entry comes first.
TEST_F(CObjectPlacementTest, AServerTaskMovesWithItsTriggers)
{
    const std::string task = SecurityUuid(711);
    const std::string triggers[] = {SecurityUuid(712), SecurityUuid(713)};
    Place(task, 40, 3, kRootGroup);
    for (const auto& trigger : triggers)
    {
        Place(trigger, 60, 3, kRootGroup);
        Execute(
            "INSERT INTO tbl_automation_server_task_trigger_relations (task_id, task_uuid, trigger_id, "
            "trigger_uuid) VALUES (" +
            std::to_string(IdOf(task)) + ", " + Bytes(task) + ", " + std::to_string(IdOf(trigger)) + ", " +
            Bytes(trigger) + ")");
    }
    RebuildAcl();

    Move({task}, kOffice);
    for (const auto& object : {task, triggers[0], triggers[1]})
        EXPECT_EQ(GroupIdOf(object), std::to_string(kOfficeId)) << object;
    EXPECT_THAT(m_audit.Texts(), ElementsAre(MovedToOffice(0x07100000000004B2, task),
                                             MovedToOffice(0x07100000000004B3, triggers[0]),
                                             MovedToOffice(0x07100000000004B3, triggers[1])));
}

// A category takes along only its templates that are not removed.
TEST_F(CObjectPlacementTest, ACategoryMovesWithItsLiveTemplates)
{
    const std::string category = SecurityUuid(721);
    const std::string live = SecurityUuid(722);
    const std::string removed = SecurityUuid(723);
    Place(category, 91, -1, kRootGroup);
    for (const auto& [reportTemplate, flag] : {std::pair{live, 0}, std::pair{removed, 1}})
    {
        Place(reportTemplate, 90, -1, kRootGroup);
        Execute(
            "INSERT INTO tbl_report_templates (template_id, template_uuid, category_uuid, removed) VALUES (" +
            std::to_string(IdOf(reportTemplate)) + ", " + Bytes(reportTemplate) + ", " + Bytes(category) +
            ", " + std::to_string(flag) + ")");
    }
    RebuildAcl();

    Move({category}, kOffice);
    EXPECT_EQ(GroupIdOf(category), std::to_string(kOfficeId));
    EXPECT_EQ(GroupIdOf(live), std::to_string(kOfficeId));
    EXPECT_EQ(GroupIdOf(removed), std::to_string(kRootGroupId));
    EXPECT_THAT(m_audit.Texts(), ElementsAre(MovedToOffice(0x071000000000045D, category),
                                             MovedToOffice(0x071000000000045C, live)));
}

// A native user takes the groups of his account along, a domain group its
// users; neither is audited or checked on its own.
TEST_F(CObjectPlacementTest, AccountsMoveWithTheirGroupsOrUsers)
{
    Move({kOperator}, kOffice);
    EXPECT_EQ(GroupIdOf(kOperator), std::to_string(kOfficeId));
    EXPECT_EQ(GroupIdOf(kOperatorsGroup), std::to_string(kOfficeId));
    EXPECT_EQ(GroupIdOf(kAdministratorsGroup), std::to_string(kRootGroupId));
    EXPECT_THAT(m_audit.Texts(), ElementsAre(MovedToOffice(0x0710000000000457, kOperator)));

    const std::string domainGroup = SecurityUuid(731);
    const std::string domainUser = SecurityUuid(732);
    SeedDomainGroup(domainGroup, "Auditors");
    SeedDomainUser(domainUser, "auditor");
    SeedMembership(domainGroup, domainUser);
    AddPlacement(domainGroup, 21, 0, kRootGroup);
    AddPlacement(domainUser, 20, 0, kRootGroup);
    RebuildAcl();
    Move({domainGroup}, kLab, kAdministrator, false);
    EXPECT_EQ(GroupIdOf(domainGroup), std::to_string(kLabId));
    EXPECT_EQ(GroupIdOf(domainUser), std::to_string(kLabId));
}

// The entry of an object is written before the user's right on it is
// verified; a refused move changes nothing.
TEST_F(CObjectPlacementTest, ARefusedMoveIsAuditedAndChangesNothing)
{
    EXPECT_THAT(
        [&] { Move({kOperatorSet}, kOffice, kOperator); },
        ThrowsMessage<CSecurityException>(HasSubstr("is not authorized to access object " + kOperatorSet)));
    EXPECT_THAT(m_audit.Texts(), ElementsAre(MovedToOffice(0x0710000000000455, kOperatorSet)));
    EXPECT_EQ(GroupIdOf(kOperatorSet), std::to_string(kRootGroupId));
}

}  // namespace
}  // namespace Brix::Testing
