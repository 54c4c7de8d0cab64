/*
 * Exercises the mapper's intake of discovered computers and its text export on the seeded tree.
 * Reports built by Computer() go to CreateFoundComputer together with a name resolver and a
 * duplicate callback, and the outcome is read back from the committed row, the audit entries and
 * the in-memory hierarchy. A report that names a parent group must not reach the callback; one
 * without a group does, and the callback's answer decides whether the known computer survives.
 * ExportComputers is checked last, split into lines.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "database/mappers/staticgroups/tests/ComputerTestSupport.h"
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"

// Computers that discovery reports: where they land, the names they get, the
// comparison with known computers through the caller's callback, and the
// export of a group's computers as text.

namespace Brix::Testing
{
namespace
{

class FoundComputersTest : public CStaticGroupsMapperTest
{
protected:
    using Found = Mapper::FoundComputer;

    // Without a group argument parentGroupUuid is still set, to an empty text; that is the form
    // the name comparison test sends.
    static Found Computer(int number, const std::string& name, const std::string& group = {})
    {
        Found found;
        found.computerUuid.set_uuid(GroupsUuid(number));
        found.parentGroupUuid.set_uuid(group);
        found.name = name;
        found.description = "found";
        // Differs from the 0 stored for pc1, so Row() shows whether a report has overwritten the
        // type of a known computer.
        found.computerType = 2;
        return found;
    }
    /// "<name>|<parent id>|<type>" of the computer's row.
    static std::string Row(int number)
    {
        return Committed(
            "SELECT computer_name, parent_id, computer_type FROM tbl_computers WHERE computer_uuid = " +
            Bytes(GroupsUuid(number)));
    }
    // Expected text of one audit entry for a found computer: a code, the uuid, a second code and
    // the detail. Both codes are fixed here, so only the uuid and the detail vary between tests.
    static std::string Entry(int number, const std::string& detail)
    {
        return "0x710000000000452 " + GroupsUuid(number) + " 0x710000000000447 " + detail;
    }
    // The group's uuid text doubles as the location id, which keeps the ids of different groups
    // apart. The row goes straight into the table and no Restart() follows before the mapper is
    // called.
    static void BindLocation(const std::string& group, int type)
    {
        ExecuteStatements(s_db->Cs(),
                          {"INSERT INTO tbl_locations (location_id, static_group_uuid, location_name, "
                           "location_type) VALUES ('" +
                           group + "', " + Bytes(group) + ", 'place', " + std::to_string(type) + ")"});
    }

    /// Names only host names need no resolving.
    Mapper::NameResolver m_resolver = [](const std::string& address) { return "host-of-" + address; };
    /// Fails the test when a comparison is asked for.
    Mapper::DeduplicationCallback m_noDuplicates =
        [](const std::set<std::string>& candidates, std::vector<std::string>&)
    {
        // ADD_FAILURE records the failure without leaving the lambda, so the mapper still gets an
        // answer and the remaining checks run.
        ADD_FAILURE() << "compared with " << candidates.size() << " computers";
        return false;
    };
};

TEST_F(FoundComputersTest, FoundComputersLandInTheirGroupOrInLostAndFound)
{
    // Type 5 makes Office unusable as a target while type 6 leaves Lab usable: 501 keeps parent 4,
    // but 502 ends up under parent 2.
    BindLocation(kOffice, 5);
    BindLocation(kLab, 6);
    m_mapper->CreateFoundComputer(&m_audit,
                                  {Computer(501, "10.1.2.3", kLab), Computer(502, "fe80::1%1", kOffice),
                                   Computer(503, "plain", kLostGroup), Computer(101, "known", kLab),
                                   Computer(504, "nowhere", kUnknownObject)},
                                  m_resolver, m_noDuplicates);

    EXPECT_EQ(Row(501), "host-of-10.1.2.3|4|2");
    // A location of another kind than customer, site or company sends the
    // computer to lost and found.
    EXPECT_EQ(Row(502), "host-of-fe80::1%1|2|2");
    // Only names that are addresses go through the resolver, so "plain" and "nowhere" come back
    // without the "host-of-" prefix. An unknown parent group also leads to lost and found.
    EXPECT_EQ(Row(503), "plain|2|2");
    EXPECT_EQ(Row(504), "nowhere|2|2");
    // 101 is already the live pc1, so the report changes neither its name, parent nor type, and
    // the audit list below has no entry for it.
    EXPECT_EQ(Row(101), "pc1|3|0");
    // A computer sent to lost and found gets another message number than one placed in its group,
    // and no group path.
    EXPECT_EQ(m_audit.entries,
              (std::vector<std::string>{Entry(501, "ICU(4294968325;host-of-10.1.2.3;All\\\\Lab)"),
                                        Entry(502, "ICU(4294968331;host-of-fe80::1%1)"),
                                        Entry(503, "ICU(4294968331;plain)"),
                                        Entry(504, "ICU(4294968331;nowhere)")}));
    ASSERT_TRUE(m_hierarchy->GetComputer(GroupsUuid(501)));
    EXPECT_EQ(m_hierarchy->GetComputer(GroupsUuid(501))->parent_id, 4);
    // Compares only what follows the first blank of the change row; the value before it is not
    // pinned by this test.
    EXPECT_EQ(ChangeRow(GroupsUuid(501)).substr(ChangeRow(GroupsUuid(501)).find(' ')), " 1");
}

TEST_F(FoundComputersTest, AComputerFoundAgainKeepsItsStoredNameAndDescription)
{
    // Sets up a computer that was once in Office and then removed: its row has removed at 1, and
    // its object id and change rows are still there.
    ExecuteStatements(
        s_db->Cs(),
        {"INSERT INTO tbl_computers (computer_id, computer_uuid, parent_id, parent_uuid, "
         "computer_name, computer_comment, muted, removed, computer_type) VALUES (505, " +
             Bytes(GroupsUuid(505)) + ", 3, " + Bytes(kOffice) + ", 'old name', 'old comment', 0, 1, 0)",
         "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (505, " + Bytes(GroupsUuid(505)) +
             ")",
         "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, "
         "object_version, object_type, operation) VALUES (" +
             Bytes(GroupsUuid(505)) + ", 3, 4, 11, 3)"});
    // The uuid leads back to the removed row, which comes alive again: removed goes from 1 to 0
    // and the parent from 3 to 4, while the reported "new name" and "found" are ignored.
    m_mapper->CreateFoundComputer(&m_audit, {Computer(505, "new name", kLab)}, m_resolver, m_noDuplicates);
    EXPECT_EQ(Committed("SELECT computer_name, computer_comment, parent_id, removed FROM tbl_computers WHERE "
                        "computer_id = 505"),
              "old name|old comment|4|0");
}

TEST_F(FoundComputersTest, ComputersWithoutAGroupAreComparedByNameAndByFirstLabel)
{
    struct Case
    {
        bool replace;
        std::string detail;
        // Expected removed column of pc1, "1" only when the callback asks for the replacement.
        std::string pc1Row;
    };
    const std::vector<Case> cases{
        {false, "ICU(4294968325;pc1;All\\\\Office)", "0"},
        {true, "ICU(4294968329;pc1;All\\\\Lost and found;All\\\\Office)", "1"},
    };
    int number = 510;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.replace);
        // Each case needs the seeded tree again. Otherwise the computer created by the first case,
        // also named pc1, would turn up among the candidates of the second.
        SetUp();
        // With a short lock wait, the MuteComputer call in the callback would give up soon, not
        // stall the test, if the lock were still held.
        m_hierarchy->lockWaits.modifier = std::chrono::milliseconds(200);
        std::set<std::string> asked;
        const auto callback =
            [&](const std::set<std::string>& candidates, std::vector<std::string>& duplicates)
        {
            asked = candidates;
            // Nothing is held while the callback runs: another write goes through.
            std::vector<StaticObjectIdentification> muted;
            m_mapper->MuteComputer(nullptr, kAdmin, {Seeded(kPc2)}, true, muted);
            duplicates = {kPc1};
            return test.replace;
        };
        ++number;
        // The missing group brings the callback in. "PC1.example.com" matches pc1 by its first
        // label, "PC1", without regard to case.
        m_mapper->CreateFoundComputer(&m_audit, {Computer(number, "PC1.example.com")}, m_resolver, callback);

        EXPECT_EQ(asked, (std::set<std::string>{kPc1}));
        // The new computer takes the duplicate's place, name and description.
        EXPECT_EQ(Row(number), "pc1|3|2");
        EXPECT_EQ(m_audit.entries, (std::vector<std::string>{Entry(number, test.detail)}));
        EXPECT_EQ(Committed("SELECT removed FROM tbl_computers WHERE computer_id = 101"), test.pc1Row);
        EXPECT_EQ(m_hierarchy->ComputerExists(kPc1), !test.replace);
        // Proves that the write made inside the callback was committed.
        EXPECT_EQ(Committed("SELECT muted FROM tbl_computers WHERE computer_id = 102"), "1");
    }
}

TEST_F(FoundComputersTest, TheExportListsTheReadableComputersUnderTheGroupPath)
{
    // The export puts its detail into the entry already open, so one is opened first; its two
    // codes must come out unchanged.
    m_audit.AddLog(0x10, std::string(), 0x20, std::string());
    std::string text;
    m_mapper->ExportComputers(&m_audit, kReader, MakeUuid(kOffice), false, text, true);
    EXPECT_EQ(m_audit.entries.back(), "0x10 - 0x20 ICU(4294968333;All\\\\Office)");
    std::vector<std::string> lines;
    // A line counts only once its "\r\n" is found, so a last line without the ending would be
    // missing from the comparison. Sorting afterwards keeps the export order out of it.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"All\\Office\\pc1;" + kPc1, "All\\Office\\pc2;" + kPc2}));

    // With true as the fourth argument the export of All reaches pc3 down in Lab. With false as
    // the last, the line ends after the name and carries no uuid.
    m_mapper->ExportComputers(&m_audit, kReader, MakeUuid(kAllGroup), true, text, false);
    EXPECT_NE(text.find("All\\Lab\\pc3\r\n"), std::string::npos);
}

}  // namespace
}  // namespace Brix::Testing
