/*
 * Moves computers with MoveComputer and checks where they lie afterwards in the rows and in the
 * hierarchy, which guards come back and what is logged. The targets are either one group for all
 * computers or one per computer, paired by position. Long lists are cut into batches that commit
 * one after the other, so a failure undoes its own batch and leaves the earlier ones. A listener
 * on the change log records the size of each registration, which makes the cuts visible. The
 * refusals are table cases that must leave the seeded places and guards as they were.
 */
#include <gtest/gtest.h>

#include "database/mappers/staticgroups/tests/ComputerTestSupport.h"
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"

// Moving computers between static groups: transactions of at most 250
// computers, the caller's guards, per-computer or common targets, missing
// computers and refused rights.

namespace Brix::Testing
{
namespace
{

class ComputerMovesTest : public CStaticGroupsMapperTest
{
protected:
    /// "<computer id>:<parent id>" of the seeded computers, committed.
    static std::string Parents()
    {
        // Limited to the ids of pc1, pc2 and pc3, so that computers seeded in bulk don't show up.
        return Committed(
            "SELECT CONCAT(computer_id, ':', parent_id) FROM tbl_computers WHERE computer_id BETWEEN 101 AND "
            "103 ORDER BY computer_id");
    }
    static std::vector<StaticObjectIdentification> Ids(std::initializer_list<StaticObjectIdentification> ids)
    {
        return ids;
    }
    // One uuid makes a common target, several are matched to the computers by position.
    static std::vector<Uuid> Targets(std::initializer_list<std::string> uuids)
    {
        std::vector<Uuid> targets;
        for (const auto& uuid : uuids)
            targets.push_back(MakeUuid(uuid));
        return targets;
    }
};

TEST_F(ComputerMovesTest, LargeListsMoveInTransactionsOf250AndAStaleGuardLeavesEarlierBatchesMoved)
{
    struct Case
    {
        int count;
        std::vector<std::size_t> registrations;
    };
    // 250 computers fill exactly one transaction; the 251st opens a second one that holds it
    // alone.
    for (const Case& test : {Case{250, {250}}, Case{251, {250, 1}}})
    {
        SCOPED_TRACE(test.count);
        // Called by hand, besides gtest's own call, so that each round starts from the seeded
        // state and not from the groups the last round filled.
        SetUp();
        SeedComputers(s_db->Cs(), 1000, test.count, kLab, 4);
        // The rows were written past the mapper, and the hierarchy learns of them by loading anew.
        Restart();
        std::vector<StaticObjectIdentification> computers;
        for (int n = 0; n < test.count; ++n)
            computers.push_back(Seeded(GroupsUuid(1000 + n)));
        const auto registrations = std::make_shared<CRegistrationSizes>();
        m_changes->AddListener(registrations);

        // Starts with an entry that doesn't belong there; the size check below fails if the call
        // appends instead of replacing.
        std::vector<StaticObjectIdentification> moved{Seeded(kPc1)};
        m_mapper->MoveComputer(&m_audit, kAdmin, computers, Targets({kOffice}), moved, 0);

        EXPECT_EQ(registrations->sizes, test.registrations);
        ASSERT_EQ(moved.size(), static_cast<std::size_t>(test.count));
        // Numbering starts at 1000, so for 251 computers the last one is 1250.
        EXPECT_EQ(moved.back().uuid().uuid(), GroupsUuid(1000 + test.count - 1));
        EXPECT_GT(moved.back().versionguard(), kSeedGuard);
        // Two more than were moved, since pc1 and pc2 lie in Office from the start.
        EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_computers WHERE parent_id = 3"),
                  std::to_string(test.count + 2));
        EXPECT_EQ(m_hierarchy->GetComputerParentGroup(GroupsUuid(1000)), kOffice);
        ASSERT_EQ(m_audit.entries.size(), static_cast<std::size_t>(test.count));
        EXPECT_EQ(m_audit.entries[0],
                  "0x710000000000452 " + GroupsUuid(1000) +
                      " 0x71000000000044a ICU(4294968329;host0;All\\\\Lab;All\\\\Office)");
    }

    // The last computer of the second batch carries a stale guard: the first
    // batch stays moved, the second changes nothing.
    SetUp();
    // Makes the numbers 1000 to 1250. The request lists 1000 to 1249 as its first batch, then pc3
    // and 1250 as its second.
    SeedComputers(s_db->Cs(), 1000, 251, kLab, 4);
    Restart();
    std::vector<StaticObjectIdentification> computers;
    // The guard -1 is accepted whatever guard is stored, as the move of pc3 in the next test shows
    // too.
    for (int n = 0; n < 250; ++n)
        computers.push_back(Identification(GroupsUuid(1000 + n), -1));
    computers.push_back(Seeded(kPc3));
    computers.push_back(Identification(GroupsUuid(1250), kSeedGuard - 1));
    std::vector<StaticObjectIdentification> moved;
    const std::string failure =
        Failure([&] { m_mapper->MoveComputer(&m_audit, kAdmin, computers, Targets({kOffice}), moved, 0); });
    // rfind with position 0 tests for a beginning. The message is checked in two pieces, which
    // leaves the object type between them open.
    EXPECT_EQ(failure.rfind("Store: Guard conflict on object (", 0), 0u) << failure;
    EXPECT_NE(failure.find("with uuid " + GroupsUuid(1250) + " and guard 5 against provided guard 4"),
              std::string::npos)
        << failure;
    // The list keeps the 250 results of the committed batch although the call threw, so a caller
    // can tell what was moved.
    EXPECT_EQ(moved.size(), 250u);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_computers WHERE parent_id = 3"), "252");
    // pc3 had a valid guard but shares the batch with the stale one, so it stays in Lab.
    EXPECT_EQ(Parents(), "101:3;102:3;103:4");
    EXPECT_EQ(m_hierarchy->GetComputerParentGroup(kPc3), kLab);
    EXPECT_EQ(ChangeRow(GroupsUuid(1250)), "5 1");
}

TEST_F(ComputerMovesTest, PerComputerTargetsPassOverAMissingComputerWhenAsked)
{
    std::vector<StaticObjectIdentification> moved;
    // The last argument 1 asks to pass over missing computers. The unknown one still uses up its
    // target, so pc3 gets the third, Office.
    m_mapper->MoveComputer(&m_audit, kAdmin,
                           Ids({Seeded(kPc1), Identification(kUnknownObject, -1), Identification(kPc3, -1)}),
                           Targets({kLab, kLab, kOffice}), moved, 1);

    EXPECT_EQ(Parents(), "101:4;102:3;103:3");
    // The missing computer leaves no gap in the results: moved[1] belongs to the third computer of
    // the request, not the second.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].uuid().uuid(), kPc1);
    EXPECT_EQ(moved[1].uuid().uuid(), kPc3);
    EXPECT_EQ(ChangeRow(kPc3), std::to_string(moved[1].versionguard()) + " 2");
    // The computer passed over still gets an audit entry in its place, with a detail that names
    // neither computer nor groups.
    EXPECT_EQ(
        m_audit.entries,
        (std::vector<std::string>{
            "0x710000000000452 " + kPc1 + " 0x71000000000044a ICU(4294968329;pc1;All\\\\Office;All\\\\Lab)",
            "0x710000000000452 " + kUnknownObject + " 0x71000000000044a ICU(17179869207)",
            "0x710000000000452 " + kPc3 +
                " 0x71000000000044a ICU(4294968329;pc3;All\\\\Lab;All\\\\Office)"}));

    // A computer already in its target is stored again and reported.
    m_mapper->MoveComputer(&m_audit, kAdmin, Ids({Identification(kPc2, -1)}), Targets({kOffice}), moved, 0);
    ASSERT_EQ(moved.size(), 1u);
    // Version 2 although the group didn't change: the store happens anyway and renews the guard.
    EXPECT_EQ(ChangeRow(kPc2), std::to_string(moved[0].versionguard()) + " 2");
}

TEST_F(ComputerMovesTest, RefusalsChangeNothing)
{
    const std::string notFound =
        "MoveComputer: Device with the specified UUID not found, or the user lacks permission to access it.";
    const auto refused = [](const std::string& user, const std::string& object)
    {
        return "CUniqueModifier::AuthorizeUser: User " + user + " is not authorized to access object " +
               object + " for: write";
    };
    struct Case
    {
        std::string name;
        std::string user;
        std::vector<StaticObjectIdentification> computers;
        std::vector<std::string> targets;
        std::string failure;
    };
    // The number of targets has to be one or match the computers, even when there are none. Where
    // a right is missing, pc1 stands first and could be moved alone, so its staying put shows that
    // the whole request was refused.
    const std::vector<Case> cases{
        {"two targets for three computers",
         kAdmin,
         Ids({Seeded(kPc1), Seeded(kPc2), Seeded(kPc3)}),
         {kLab, kLab},
         "MoveComputer: Computer targets must be defined for all computers or just one common"},
        {"two targets for no computer",
         kAdmin,
         {},
         {kLab, kLab},
         "MoveComputer: Computer targets must be defined for all computers or just one common"},
        {"a missing computer", kAdmin, Ids({Seeded(kPc1), Seeded(kUnknownObject)}), {kLab}, notFound},
        {"a common target without write", kOfficer, Ids({Seeded(kPc1)}), {kLab}, refused(kOfficer, kLab)},
        {"a computer without write",
         kOfficer,
         Ids({Seeded(kPc1), Seeded(kPc3)}),
         {kOffice},
         refused(kOfficer, kPc3)},
        {"an own target without write",
         kOfficer,
         Ids({Seeded(kPc1), Seeded(kPc2)}),
         {kOffice, kLab},
         refused(kOfficer, kLab)},
        {"a target that is no uuid",
         kAdmin,
         Ids({Seeded(kPc1), Seeded(kPc2)}),
         {kOffice, "not-a-uuid"},
         "Invalid UUID string at position 0: hex digit expected"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<StaticObjectIdentification> moved;
        // Built outside of Failure, so an exception thrown here would end the test. The bad uuid
        // text therefore has to be rejected by the mapper itself.
        std::vector<Uuid> targets;
        for (const auto& target : test.targets)
            targets.push_back(MakeUuid(target));
        EXPECT_EQ(
            Failure([&] { m_mapper->MoveComputer(&m_audit, test.user, test.computers, targets, moved, 0); }),
            test.failure);
        EXPECT_TRUE(moved.empty());
        EXPECT_EQ(Parents(), "101:3;102:3;103:4");
        EXPECT_EQ(m_hierarchy->GetComputerParentGroup(kPc1), kOffice);
        EXPECT_EQ(ChangeRow(kPc1), "5 1");
    }

    // No computers and no target: nothing to do.
    std::vector<StaticObjectIdentification> moved{Seeded(kPc1)};
    // No target is accepted when there is no computer either, and the old content of the list is
    // dropped.
    m_mapper->MoveComputer(&m_audit, kAdmin, {}, {}, moved, 0);
    EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace Brix::Testing
