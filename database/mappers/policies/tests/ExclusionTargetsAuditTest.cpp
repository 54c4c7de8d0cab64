/*
 * Compares, as whole strings and in order, the entries WriteExclusionTargetsAudit adds to an audit
 * log. SetUp gives a computer and a group awkward names and rebuilds the store, and Audit then
 * turns a pair of before and after lists into the entries of that one call. The last test needs no
 * fixture, as it calls a static function that refuses some relation types.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/mappers/policies/tests/ExclusionsFixture.h"
#include "database/testing/Statements.h"
#include "kernel/module/EmptyAuditLog.h"

// The audit of an exclusion's target change: an entry per target left, then
// per target newly reached, named and placed through the hierarchy.

namespace Brix::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

class ExclusionTargetsAuditTest : public CExclusionsMapperTest
{
protected:
    void SetUp() override
    {
        CExclusionsMapperTest::SetUp();
        AddAssignmentTargets();
        // Names with the characters the detail text escapes.
        ExecuteStatements(s_db->Cs(),
                          {"UPDATE tbl_computers SET computer_name = 'a;b' WHERE computer_id = 102",
                           "UPDATE tbl_static_groups SET group_name = 'L#b\\\\' WHERE group_id = 4"});
        // The SQL above goes past the mappers, so the store is rebuilt after it to work over the
        // new names.
        RestartAll();
    }

    std::vector<std::string> Audit(const std::vector<std::string>& before,
                                   const std::vector<std::string>& after)
    {
        // The log outlives a single call, so entries of an earlier one in the same test must go
        // first.
        m_audit.entries.clear();
        m_exclusions->WriteExclusionTargetsAudit(m_audit, U(kExclusion), Uuids(before), Uuids(after));
        return m_audit.entries;
    }

    const std::string kExclusion = PoliciesUuid(900);
};

TEST_F(ExclusionTargetsAuditTest, LeftTargetsAreLoggedBeforeReachedOnesWithEscapedNamesAndPaths)
{
    const std::string left = " 0x71000000000044b ICU(";
    const std::string reached = " 0x71000000000056f ICU(";
    EXPECT_THAT(
        Audit({kPoliciesOffice, kPoliciesDyn, kPoliciesPc1, kPoliciesPc1},
              {kPoliciesPc1, kPoliciesPc2, kPoliciesLab}),
        ElementsAre(
            "0x710000000000451 " + kPoliciesOffice + left + "4295012392;" + kExclusion + ";Office;All)",
            "0x710000000000453 " + kPoliciesDyn + left + "4295012393;" + kExclusion + ";Dyn;All\\\\Office)",
            "0x710000000000451 " + kPoliciesLab + reached + "4295012390;" + kExclusion + ";L\\#b\\\\;All)",
            "0x710000000000452 " + kPoliciesPc2 + reached + "4295012391;" + kExclusion +
                ";a\\;b;All\\\\Office)"));
}

TEST_F(ExclusionTargetsAuditTest, UnchangedAndUnknownTargetsWriteNothing)
{
    const std::string unknown = PoliciesUuid(777);
    EXPECT_THAT(Audit({kPoliciesPc1, kPoliciesLab}, {kPoliciesLab, kPoliciesPc1, kPoliciesLab}), IsEmpty());
    // An unknown target that was left is skipped without an error, and so is an unknown one
    // reached below.
    EXPECT_THAT(Audit({unknown, kPoliciesPc1}, {kPoliciesPc1}), IsEmpty());
    EXPECT_THAT(Audit({}, {unknown}), IsEmpty());

    // This change would give two entries in a recording log. Here there is nothing to read back,
    // so the test asks only that the call does not throw.
    Brix::Common::Module::CEmptyAuditLog empty;
    m_exclusions->WriteExclusionTargetsAudit(empty, U(kExclusion), Uuids({kPoliciesPc1}),
                                             Uuids({kPoliciesPc2}));
}

TEST(ExclusionAuditResourceIdsTest, OnlyComputersAndGroupsHaveAuditValues)
{
    using Brix::Database::Common::DAL::OdbcOtl::Server::ExclusionsManagementMapper;
    for (const std::int32_t type : {80, 84, 85})
        EXPECT_THAT(
            [&] { ExclusionsManagementMapper::GetResourceIdsForExclusionAudit(type); },
            ThrowsMessage<std::runtime_error>("GetResourceIdsForExclusionAudit : Unsupported relation type"))
            << type;
}

}  // namespace
}  // namespace Brix::Testing
