/*
 * Runs CreateComputers on a small seeded database, with pc1 and pc2 in Office (id 3) and pc3 in
 * Lab (id 4), and compares four views of the outcome: the returned results, the committed rows,
 * the hierarchy held in memory and the collected audit entries. Results are compared as "request
 * index:result code:name" and rows as "name@parent id". A table drives the handling of one
 * existing name through one parameterized test. The single tests then cover new computers, a name
 * that exists twice, refusals, an empty request and rollback. The audit entries pile up over the
 * calls of a test, so a test that counts them clears them first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "DataDefinition/Computer/createcomputerresult_proto.pb.h"
#include "database/mappers/staticgroups/tests/CreationTestSupport.h"
#include "messages/catalogue/StaticGroups.h"

// Computers created under a group: what each collision handling does with a
// name that exists (letter case aside), the result of every case, the audit
// entries, the rights of the acting user, and a failure that keeps nothing.

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using Handling = Brix::Common::DataDefinition::Computer::CreateComputerCollisionsHandling;

class ComputerCreationTest : public CComputerCreationTest
{
protected:
    using ToCreate = Mapper::CComputerToCreate;

    // An empty uuid leaves it to the mapper to make one, and the description is the same "made"
    // throughout so that a test can look for it in the result.
    static ToCreate Entry(const std::string& name, const std::string& uuid = {}, int type = 0)
    {
        return {Data(name, "made"), uuid, type};
    }
    // Takes the handling as a plain number so that the tables can list it, and returns a fresh
    // list per call. The audit entries still go to the shared m_audit.
    CreatedComputers Create(const std::string& user, const std::vector<ToCreate>& entries,
                            const std::string& group, int handling)
    {
        CreatedComputers created;
        m_mapper->CreateComputers(&m_audit, user, entries, MakeUuid(group), static_cast<Handling>(handling),
                                  created);
        return created;
    }
};

struct CollisionCase
{
    const char* label;
    // 0 and 1 skip an existing name, 2 moves the computer into the group, 3 creates a second one
    // of the same name.
    int handling;
    std::string group;
    /// The one result of creating "PC1" (pc1 lies in Office).
    std::string result;
    // All computers afterwards as "name@parent id", upper case sorted before lower case.
    std::string rows;
    /// Action and detail of the audit entry written, "" for none.
    std::string entry;
    /// The group that holds the computer of the result afterwards.
    std::string parent;

    // gtest finds this by argument-dependent lookup and prints the label for a failing case
    // instead of the bytes of the struct.
    friend void PrintTo(const CollisionCase& test, std::ostream* stream) { *stream << test.label; }
};

class CollisionTest : public ComputerCreationTest, public testing::WithParamInterface<CollisionCase>
{
};

TEST_P(CollisionTest, AnExistingNameIsHandledAsAsked)
{
    const CollisionCase& test = GetParam();
    const auto created = Create(kAdmin, {Entry("PC1")}, test.group, test.handling);

    EXPECT_THAT(ResultTexts(created), ElementsAre(test.result));
    EXPECT_EQ(ComputerRows(), test.rows);
    // Read from the result because a duplicate gets a uuid that isn't known beforehand.
    const std::string target = At(created, 0).GetStaticObjectIdentification().uuid().uuid();
    if (test.entry.empty())
    {
        EXPECT_TRUE(m_audit.entries.empty());
    }
    else
    {
        EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000452 " + target + " " + test.entry));
    }
    // The result names the computer concerned: the new one, or pc1.
    if (test.handling != 3)
    {
        EXPECT_EQ(target, kPc1);
    }
    // Asked of the hierarchy as well as the rows, since a change has to reach both. For a skipped
    // computer this is still Office, whatever group was asked for.
    EXPECT_EQ(m_hierarchy->GetComputerParentGroup(target), test.parent);
}

// A skipped or moved computer is reported under its stored name pc1, a duplicate under the
// requested spelling PC1. Moving from Office to Lab, for instance, gives code 3, turns pc1@3 into
// pc1@4 and names both groups in the audit entry; moving within Office gives code 4 and writes no
// entry.
INSTANTIATE_TEST_SUITE_P(
    Handlings, CollisionTest,
    testing::Values(CollisionCase{"SkipInTheGroup", 1, kOffice, "0:5:pc1", "pc1@3;pc2@3;pc3@4", "", kOffice},
                    CollisionCase{"SkipElsewhere", 1, kLab, "0:6:pc1", "pc1@3;pc2@3;pc3@4", "", kOffice},
                    CollisionCase{"ZeroSkips", 0, kLab, "0:6:pc1", "pc1@3;pc2@3;pc3@4", "", kOffice},
                    CollisionCase{"MoveIntoItsOwnGroup", 2, kOffice, "0:4:pc1", "pc1@3;pc2@3;pc3@4", "",
                                  kOffice},
                    CollisionCase{"MoveFromElsewhere", 2, kLab, "0:3:pc1", "pc1@4;pc2@3;pc3@4",
                                  "0x71000000000044a ICU(4294968329;pc1;All\\\\Office;All\\\\Lab)", kLab},
                    CollisionCase{"Duplicate", 3, kLab, "0:2:PC1", "PC1@4;pc1@3;pc2@3;pc3@4",
                                  "0x710000000000447 ICU(4294968326;PC1;All\\\\Lab)", kLab}),
    [](const testing::TestParamInfo<CollisionCase>& info) { return info.param.label; });

TEST_F(ComputerCreationTest, NewComputersAreStoredWithTheirOwnOrANewUuid)
{
    const std::string given = GroupsUuid(700);
    const auto created = Create(kOfficer, {Entry("a;b#c\\d", given, 4), Entry("fresh")}, kOffice, 1);

    // An ASSERT, because the lines below read both results by index.
    ASSERT_THAT(ResultTexts(created), ElementsAre("0:1:a;b#c\\d", "1:1:fresh"));
    const auto& first = At(created, 0).GetStaticObjectIdentification();
    const auto& second = At(created, 1).GetStaticObjectIdentification();
    EXPECT_EQ(first.uuid().uuid(), given);
    EXPECT_EQ(At(created, 0).GetStaticObjectData().description(), "made");
    EXPECT_NE(second.uuid().uuid(), given);
    // 32 hex digits and 4 hyphens: a uuid was made although none was given.
    EXPECT_EQ(second.uuid().uuid().size(), 36U);
    // Each is stored with its object id, type and change-log row of version 1
    // whose guard the result carries.
    EXPECT_EQ(Committed("SELECT computer_type, c.computer_id = o.object_id FROM tbl_computers c JOIN "
                        "tbl_static_object_ids o ON o.object_uuid = c.computer_uuid WHERE computer_uuid = " +
                        Bytes(given)),
              "4|1");
    EXPECT_EQ(ChangeRow(given), std::to_string(first.versionguard()) + " 1");
    EXPECT_EQ(ChangeRow(second.uuid().uuid()), std::to_string(second.versionguard()) + " 1");
    // Only the audit detail escapes the name: a;b#c\d becomes a\;b\#c\\d there, while the result
    // and the hierarchy keep it as given.
    EXPECT_THAT(
        m_audit.entries,
        ElementsAre(ComputerEntry(given, kCreate, "ICU(4294968325;a\\;b\\#c\\\\d;All\\\\Office)"),
                    ComputerEntry(second.uuid().uuid(), kCreate, "ICU(4294968325;fresh;All\\\\Office)")));
    EXPECT_EQ(m_hierarchy->GetComputerName(given), "a;b#c\\d");
}

TEST_F(ComputerCreationTest, MoveReportsEveryComputerOfTheNameAndMovesOnlyThoseTheUserMayWrite)
{
    // A second "PC1" in Lab, so that the name is in Office and in Lab.
    const auto duplicate = Create(kAdmin, {Entry("PC1")}, kLab, 3);
    const std::string inLab = At(duplicate, 0).GetStaticObjectIdentification().uuid().uuid();
    // Drops the entry of the duplicate, so that the count below covers the officer's call alone.
    m_audit.entries.clear();

    // The officer may not write in Lab: its computer stays there.
    EXPECT_THAT(ResultTexts(Create(kOfficer, {Entry("new"), Entry("pc1")}, kOffice, 2)),
                UnorderedElementsAre("0:1:new", "1:4:pc1", "1:7:PC1"));
    // Two entries gave three results: "new" was created (1), pc1 was in Office already (4) and PC1
    // in Lab was refused (7). Only the creation writes an audit entry. The refusal is a result of
    // its own and does not undo "new".
    EXPECT_EQ(m_hierarchy->GetComputerParentGroup(inLab), kLab);
    EXPECT_EQ(m_audit.entries.size(), 1U);

    const auto moved = Create(kAdmin, {Entry("Pc1")}, kOffice, 2);
    // Both computers answer to request index 0, as the one entry "Pc1" matches both, and no order
    // between them is assumed.
    EXPECT_THAT(ResultTexts(moved), UnorderedElementsAre("0:4:pc1", "0:3:PC1"));
    EXPECT_EQ(ComputerRows(), "PC1@3;new@3;pc1@3;pc2@3;pc3@4");
    // Looked up by its code 3 because the order is open. The version below is 2: the creation
    // wrote 1, the move 2.
    const auto entry =
        std::find_if(moved.begin(), moved.end(), [](const auto& result) { return result->GetResult() == 3; });
    // The result carries the guard of the move.
    EXPECT_EQ(ChangeRow(inLab),
              std::to_string(std::as_const(**entry).GetStaticObjectIdentification().versionguard()) + " 2");

    // Skipping answers once per entry, however many computers bear the name.
    EXPECT_THAT(ResultTexts(Create(kAdmin, {Entry("pc1")}, kLab, 1)),
                ElementsAre(testing::StartsWith("0:6:")));
}

TEST_F(ComputerCreationTest, AUserWhoMayNotWriteToTheGroupGetsOneRefusalPerEntry)
{
    const auto created = Create(kReader, {Entry("x"), Entry("pc1")}, kOffice, 2);

    // The right on the group is settled before the names matter: pc1 lies in Office and would give
    // code 4 to a user who may write there. The refusal comes back as results without name or
    // uuid, not as an exception.
    EXPECT_THAT(ResultTexts(created), ElementsAre("0:8:", "1:8:"));
    EXPECT_EQ(At(created, 0).GetStaticObjectIdentification().uuid().uuid(), "");
    EXPECT_EQ(ComputerRows(), "pc1@3;pc2@3;pc3@4");
    EXPECT_TRUE(m_audit.entries.empty());
}

TEST_F(ComputerCreationTest, AnEmptyListEmptiesTheResults)
{
    // The list is filled first, so that finding it empty afterwards shows that the call cleared
    // it.
    CreatedComputers created = Create(kAdmin, {Entry("x")}, kOffice, 1);
    m_mapper->CreateComputers(&m_audit, kAdmin, {}, MakeUuid(kOffice), static_cast<Handling>(1), created);
    EXPECT_TRUE(created.empty());
}

TEST_F(ComputerCreationTest, AFailureKeepsNothingOfTheBatch)
{
    // In both failures below, "first" is valid and comes before the entry that fails, so a missing
    // rollback would leave it in the rows.
    CreatedComputers created;
    EXPECT_THAT(Failure(
                    [&]
                    {
                        m_mapper->CreateComputers(&m_audit, kAdmin, {Entry("first"), Entry("bad", "12-zz")},
                                                  MakeUuid(kOffice), static_cast<Handling>(1), created);
                    }),
                testing::HasSubstr("Invalid UUID string"));
    // Three computers are seeded: "first" would be the fourth and fits, "second" would be the
    // fifth and fails.
    m_mapper->SetMaxComputers(4);
    EXPECT_EQ(Failure(
                  [&] {
                      Create(kAdmin, {Entry("first"), Entry("second")}, kOffice, 1);
                  }),
              "CreateComputer: computer can not be created as more than 4 computers are already present "
              "(0x40000002d)");

    // Checked once for both failures; a leftover of either would show up here.
    EXPECT_EQ(ComputerRows(), "pc1@3;pc2@3;pc3@4");
}

}  // namespace
}  // namespace Brix::Testing
