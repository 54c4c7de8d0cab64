/*
 * Runs RenameComputers against a seeded database with a map from computer uuid to new name. The
 * tests compare the committed computer rows, the change-log rows, the in-memory hierarchy and the
 * recorded audit entries, which have to agree after a success and stay as they were after a
 * refusal. Rows changed by plain SQL are unknown to the loaded hierarchy, so a test that writes
 * them calls Restart() before it renames.
 */
#include <gtest/gtest.h>

#include "database/mappers/staticgroups/tests/ComputerTestSupport.h"
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"

// Renaming many computers: chunks of at most 250 changed computers per
// transaction, the audit entries with their escaped arguments, and the
// handling of missing computers and refused rights.

namespace Brix::Testing
{
namespace
{

class ComputerRenamesTest : public CStaticGroupsMapperTest
{
protected:
    static std::string Names()
    {
        return Committed(
            "SELECT computer_name FROM tbl_computers WHERE computer_id BETWEEN 101 AND 103 "
            "ORDER BY computer_id");
    }
    // The seeded change rows carry transaction id 5, so "5;5;5" proves that a call left the change
    // log untouched.
    static std::string Guards()
    {
        return Committed(
            "SELECT transaction_id FROM tbl_static_object_changes WHERE object_type = 11 "
            "ORDER BY object_uuid");
    }
};

TEST_F(ComputerRenamesTest, ARenameWritesTheRowTheChangeAndAnAuditEntryWithEscapedArguments)
{
    // A backslash before a semicolon in the old name and in the group's name.
    ExecuteStatements(s_db->Cs(),
                      {"UPDATE tbl_computers SET computer_name = 'pc\\\\;1' WHERE computer_id = 101",
                       "UPDATE tbl_static_groups SET group_name = 'Of\\\\;fice' WHERE group_id = 3"});
    // The old name and the group path in the audit text come from the hierarchy, which has to load
    // the two altered names first.
    Restart();

    m_mapper->RenameComputers(&m_audit, kAdmin, {{kPc1, "new#1"}, {kPc2, "pc2"}}, false);

    EXPECT_EQ(Names(), "new#1;pc2;pc3");
    EXPECT_EQ(m_hierarchy->GetComputerName(kPc1), "new#1");
    ASSERT_EQ(m_audit.entries.size(), 1u);
    // Escaping puts a backslash before each backslash, semicolon and hash. The stored name pc\;1
    // becomes pc\\\;1, new#1 becomes new\#1, and the single backslash that joins All to the group
    // name is doubled as well.
    EXPECT_EQ(m_audit.entries[0],
              "0x710000000000452 " + kPc1 +
                  " 0x710000000000449 ICU(4294968381;pc\\\\\\;1;All\\\\Of\\\\\\;fice;new\\#1)");
    // Only the renamed computer has a new change, a modification.
    EXPECT_EQ(Committed("SELECT object_version, transaction_id <> 5 FROM tbl_static_object_changes WHERE "
                        "object_type = 11 ORDER BY object_uuid"),
              "2|1;1|0;1|0");
}

TEST_F(ComputerRenamesTest, UnchangedNamesWriteNothingAndACaseChangeIsARename)
{
    // Both names equal the stored ones, so the call succeeds without an audit entry or a new
    // transaction id.
    m_mapper->RenameComputers(&m_audit, kAdmin, {{kPc1, "pc1"}, {kPc2, "pc2"}}, false);
    EXPECT_TRUE(m_audit.entries.empty());
    EXPECT_EQ(Guards(), "5;5;5");

    // The comparison with the stored name is case-sensitive: PC1 differs from pc1 and is written.
    m_mapper->RenameComputers(&m_audit, kAdmin, {{kPc1, "PC1"}}, false);
    EXPECT_EQ(Names(), "PC1;pc2;pc3");
    EXPECT_EQ(m_audit.entries.size(), 1u);
}

TEST_F(ComputerRenamesTest, SixHundredRenamesCommitInThreeTransactionsOf250250And100)
{
    // Ids 1000 to 1599 lie clear of the fixture's computers 101 to 103.
    SeedComputers(s_db->Cs(), 1000, 600, kLab, 4);
    Restart();
    Mapper::NewComputerNames names;
    for (int n = 0; n < 600; ++n)
        names.emplace(GroupsUuid(1000 + n), "renamed" + std::to_string(n));
    // Entries whose names stay are not counted in a chunk.
    names.emplace(kPc1, "pc1");

    const auto registrations = std::make_shared<CRegistrationSizes>();
    m_changes->AddListener(registrations);

    m_mapper->RenameComputers(&m_audit, kAdmin, names, false);

    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_computers WHERE computer_name LIKE 'renamed%'"), "600");
    // Each transaction registers its renamed computers together.
    EXPECT_EQ(registrations->sizes, (std::vector<std::size_t>{250, 250, 100}));
    EXPECT_EQ(m_audit.entries.size(), 600u);
}

TEST_F(ComputerRenamesTest, MissingComputersFailTheChunkUnlessTheyAreToBeSkipped)
{
    const std::string refusal =
        "RenameComputers: Device with the specified UUID not found, or the user lacks permission to access "
        "it.";
    struct Case
    {
        std::string user;
        std::string computer;
        bool skipMissing;
        std::string failure;
    };
    // The officer may not write pc3. Without skipping, this looks the same as an unknown uuid;
    // with skipping, the missing right is still an error and is reported as such.
    const std::vector<Case> cases{
        {kAdmin, kUnknownObject, false, refusal},
        {kOfficer, kPc3, false, refusal},
        {kOfficer, kPc3, true,
         "CUniqueModifier::AuthorizeUser: User " + kOfficer + " is not authorized to access object " + kPc3 +
             " for: write"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.user + " renames " + test.computer);
        EXPECT_EQ(Failure(
                      [&] {
                          m_mapper->RenameComputers(&m_audit, test.user,
                                                    {{kPc1, "x1"}, {test.computer, "x3"}}, test.skipMissing);
                      }),
                  test.failure);
        // The valid rename of pc1 in the same call must not survive the failure, neither in the
        // rows nor in the hierarchy.
        EXPECT_EQ(Names(), "pc1;pc2;pc3");
        EXPECT_EQ(m_hierarchy->GetComputerName(kPc1), "pc1");
        EXPECT_EQ(Guards(), "5;5;5");
    }

    // With skipping, the unknown uuid is passed over and pc2 is still renamed.
    m_mapper->RenameComputers(&m_audit, kAdmin, {{kUnknownObject, "x"}, {kPc2, "x2"}}, true);
    EXPECT_EQ(Names(), "pc1;x2;pc3");
}

}  // namespace
}  // namespace Brix::Testing
