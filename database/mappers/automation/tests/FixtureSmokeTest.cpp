#include <gtest/gtest.h>

#include "database/mappers/automation/tests/AutomationFixture.h"

// The fixture itself: both mappers stand over the seeded tree, the automation
// tables exist and start empty, and the seeded rights decide.

namespace Brix::Testing
{
namespace
{

TEST_F(CAutomationMapperTest, TheMappersStandOverTheSeededTreeAndEmptyAutomationTables)
{
    EXPECT_EQ(m_mapper->GetMapperType(), 8);
    EXPECT_EQ(m_tracker->GetMapperType(), 9);
    EXPECT_TRUE(m_mapper->ComputerExists(kAutomationPc3));
    EXPECT_FALSE(m_mapper->ComputerExists(kAutomationOffice));
    EXPECT_TRUE(m_mapper->IsHierarchyTarget(kAutomationWindows));
    EXPECT_FALSE(m_mapper->IsHierarchyTarget(AutomationUuid(777)));
    const std::string clientTaskDomain = "00000000-0000-0000-7004-000000000018";
    EXPECT_TRUE(m_hierarchy->IsUserAuthorized(kAutomationAdmin, clientTaskDomain, false, true, true));
    EXPECT_FALSE(m_hierarchy->IsUserAuthorized(kAutomationReader, clientTaskDomain, false, true, false));
    for (const char* table : {"tbl_automation_client_tasks", "tbl_automation_client_triggers",
                              "tbl_automation_client_trigger_groups"})
        EXPECT_EQ(Committed(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
}

}  // namespace
}  // namespace Brix::Testing
