/*
 * Tests the table that gives each name a column id and a live or deleted flag, together with the
 * batch that adds names to it. A batch only plans: AddName answers with the id a name has or will
 * get, and CommitAdd applies the plan, provided no other commit has taken column ids in between.
 * Deleted names keep their id until they are revived or until Compact drops them and closes the
 * holes. Bulk loading skips the batch and places records at the columns they carry, which must
 * leave no gap.
 */
#include "database/tags/blockstore/Attribute.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/tags/blockstore/AttributeAddBatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::ThrowsMessage;
using Moves = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Adds the names through one committed batch. Unknown names get consecutive ids in list order, so
// {"a", "b"} on an empty table become 0 and 1, and the tests below rely on these numbers.
void AddNames(CAttribute& attributes, std::initializer_list<const char*> names)
{
    CAttributeAddBatch batch(attributes, names.size());
    bool revived = false;
    for (const char* name : names)
    {
        batch.AddName(name, revived);
    }
    batch.CommitAdd();
}

// The hash starts at 0, multiplies by 131 and adds the next character for each one, then keeps the
// low 31 bits. Characters count as signed: "\xff" adds -1, which is 0xFFFFFFFF and becomes
// 0x7FFFFFFF after masking. "ab" gives 97 * 131 + 98 = 12805.
TEST(AttributeTest, NameHashFollowsTheStoredFormula)
{
    const struct
    {
        const char* name;
        std::size_t hash;
    } cases[] = {{"", 0},
                 {"ab", 97 * 131 + 98},
                 {"\xff", 0x7FFFFFFF},
                 {"\x80\x01", (0xFFFFFF80U * 131 + 1) & 0x7FFFFFFFU}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CAttribute::NameHash()(c.name), c.hash);
    }
}

// A live name answers with its id and false, a deleted one with its old id, true and the revived
// flag, and an unknown one with the next free id and true. With "live" at 0 and "gone" at 1,
// "fresh" is promised 2.
TEST(AttributeTest, AddNameAnswersLiveDeletedAndUnknown)
{
    CAttribute attributes;
    AddNames(attributes, {"live", "gone"});
    attributes.MarkDeleted("gone");
    CAttributeAddBatch batch(attributes, 3);
    const struct
    {
        const char* name;
        std::int32_t code;
        bool isNew;
        bool revived;
    } cases[] = {{"live", 0, false, false}, {"gone", 1, true, true}, {"fresh", 2, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts from the opposite of the expected value, so the check fails if AddName leaves the
        // flag unwritten.
        bool revived = !c.revived;
        EXPECT_EQ(batch.AddName(c.name, revived), std::make_pair(c.code, c.isNew));
        EXPECT_EQ(revived, c.revived);
    }
    // Nothing changes before the commit.
    EXPECT_EQ(attributes.GetCode("gone"), std::make_pair(1, false));
    EXPECT_EQ(attributes.GetCode("fresh"), std::make_pair(-1, false));
    batch.CommitAdd();
    EXPECT_EQ(attributes.GetCode("gone"), std::make_pair(1, true));
    EXPECT_EQ(attributes.GetCode("fresh"), std::make_pair(2, true));
    EXPECT_EQ(attributes.size(), 3U);
    EXPECT_EQ(attributes.GetName(2), "fresh");
    // Ids outside the table, here one past the end and a negative one, give no name and do not
    // throw.
    EXPECT_EQ(attributes.GetName(3), std::nullopt);
    EXPECT_EQ(attributes.GetName(-1), std::nullopt);
}

// Even a batch that only revives names, and so needs no new ids, is bound to the next column it
// was planned with. It commits while that column is unchanged and throws once another batch has
// added a name.
TEST(AttributeTest, ReviveOnlyBatchChecksTheNextColumn)
{
    CAttribute attributes;
    AddNames(attributes, {"a", "b"});
    attributes.MarkDeleted("b");
    // Clears the flag left by the setup, so that the check after the commit can only see the
    // change made by the revival.
    attributes.ClearModified();
    {
        CAttributeAddBatch batch(attributes, 1);
        bool revived = false;
        batch.AddName("b", revived);
        batch.CommitAdd();
        EXPECT_TRUE(attributes.IsModified());
        EXPECT_EQ(attributes.CountDeleted(), 0U);
    }
    attributes.MarkDeleted("b");
    CAttributeAddBatch stale(attributes, 1);
    bool revived = false;
    stale.AddName("b", revived);
    // Moves the next column from 2 to 3 behind the back of the stale batch, which was planned when
    // "c" did not exist.
    AddNames(attributes, {"c"});
    EXPECT_THAT([&] { stale.CommitAdd(); },
                ThrowsMessage<std::runtime_error>(
                    "CAttributeAddBatch::CommitAdd: lastCode does not match in empty add."));

    // A stale batch with new names would hand out ids taken in between.
    CAttributeAddBatch staleNew(attributes, 1);
    // "d" is planned for column 3, but "e" is committed first and takes it. The commit must throw
    // and leave "d" unknown, otherwise two names would share one column.
    staleNew.AddName("d", revived);
    AddNames(attributes, {"e"});
    EXPECT_THROW(staleNew.CommitAdd(), std::runtime_error);
    EXPECT_EQ(attributes.GetCode("e"), std::make_pair(3, true));
    EXPECT_EQ(attributes.GetCode("d").first, -1);
}

// Compact moves the last live column into the lowest hole and reports each move as old id, new id.
// With B (1) and D (3) deleted, E goes from 4 to 1. Three live names then fill columns 0 to 2, so
// the hole at 3 needs no move and C keeps its id.
TEST(AttributeTest, CompactFillsHolesFromTheEnd)
{
    CAttribute attributes;
    AddNames(attributes, {"A", "B", "C", "D", "E"});
    attributes.MarkDeleted("B");
    attributes.MarkDeleted("D");
    Moves moves;
    attributes.Compact(moves);
    EXPECT_THAT(moves, ElementsAre(Pair(4, 1)));
    EXPECT_EQ(attributes.GetCode("A"), std::make_pair(0, true));
    EXPECT_EQ(attributes.GetCode("E"), std::make_pair(1, true));
    EXPECT_EQ(attributes.GetCode("C"), std::make_pair(2, true));
    EXPECT_EQ(attributes.GetCode("B").first, -1);
    EXPECT_EQ(attributes.size(), 3U);
    EXPECT_EQ(attributes.CountDeleted(), 0U);
    // The next column id follows the dense columns.
    AddNames(attributes, {"F"});
    EXPECT_EQ(attributes.GetCode("F"), std::make_pair(3, true));
}

// Covers the edges of the same rule. Deleted columns at the tail are just cut off, while a deleted
// head is filled from the back: n3 goes from 3 to 0, then n2 from 2 to 1, which reverses their
// order.
TEST(AttributeTest, CompactCases)
{
    const struct
    {
        const char* name;
        std::vector<bool> deleted;
        Moves moves;
        std::vector<std::string> names;
    } cases[] = {
        {"nothing deleted", {false, false, false}, {}, {"n0", "n1", "n2"}},
        {"everything deleted", {true, true, true}, {}, {}},
        {"tail deleted", {false, true, true}, {}, {"n0"}},
        {"head deleted", {true, true, false, false}, {{3, 0}, {2, 1}}, {"n3", "n2"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CAttribute attributes;
        std::vector<AttributeRecord> records;
        for (std::size_t k = 0; k < c.deleted.size(); ++k)
        {
            // The column is the position in the list, so the loaded ids run from 0 without a gap,
            // as AddEntries demands.
            records.push_back({c.deleted[k], static_cast<std::int32_t>(k), "n" + std::to_string(k)});
        }
        attributes.AddEntries(records);
        Moves moves;
        attributes.Compact(moves);
        EXPECT_EQ(moves, c.moves);
        std::vector<std::string> names;
        std::vector<bool> flags;
        attributes.GetAll(names, flags);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(flags, std::vector<bool>(c.names.size(), false));
        // Looks each name up again, because a move has to update the lookup by name as well as the
        // list by column.
        for (std::size_t k = 0; k < c.names.size(); ++k)
        {
            EXPECT_EQ(attributes.GetCode(c.names[k]), std::make_pair(static_cast<std::int32_t>(k), true));
        }
    }
}

// The column in a record decides its place, not its position in the list: "one" comes first and
// still gets 1. A true flag loads the name as deleted, which GetCode shows as false.
TEST(AttributeTest, BulkAddsPlaceRecordsAtTheirColumns)
{
    CAttribute attributes;
    attributes.AddEntries({{false, 1, "one"}, {true, 0, "zero"}});
    EXPECT_EQ(attributes.GetCode("zero"), std::make_pair(0, false));
    EXPECT_EQ(attributes.GetCode("one"), std::make_pair(1, true));
    attributes.ClearModified();

    // Known names only have their flag updated; new ones are added.
    attributes.AddOrUpdateEntries({{false, 0, "zero"}, {true, 2, "two"}});
    EXPECT_TRUE(attributes.IsModified());
    EXPECT_EQ(attributes.GetCode("zero"), std::make_pair(0, true));
    EXPECT_EQ(attributes.GetCode("two"), std::make_pair(2, false));
    // Names added by a batch continue after the loaded columns 0 to 2, and the deleted "two" still
    // occupies its column.
    AddNames(attributes, {"three"});
    EXPECT_EQ(attributes.GetCode("three").first, 3);
}

// A gap in the columns and a name given twice fail with the same message. In an update, a known
// name must come with the id it already has: "known" sits at 0, so a record that puts it at 1 is
// refused.
TEST(AttributeTest, BulkAddFailures)
{
    const struct
    {
        const char* text;
        std::vector<AttributeRecord> records;
        bool update;
    } cases[] = {
        {"CAttributeAddHelper::Add(): not all codes are filled.", {{false, 0, "a"}, {false, 2, "c"}}, false},
        {"CAttributeAddHelper::Add(): not all codes are filled.", {{false, 0, "a"}, {false, 1, "a"}}, false},
        {"CAttributeAddOrUpdateHelper::SkipIfTrue(): different code of same names!",
         {{false, 1, "known"}},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CAttribute attributes;
        attributes.AddEntries({{false, 0, "known"}, {false, 1, "other"}});
        const auto call = [&]
        {
            if (c.update)
            {
                attributes.AddOrUpdateEntries(c.records);
            }
            else
            {
                // Plain adds run on an empty table, so the two names loaded above cannot influence
                // which columns count as filled.
                CAttribute fresh;
                fresh.AddEntries(c.records);
            }
        };
        EXPECT_THAT(call, ThrowsMessage<std::runtime_error>(c.text));
    }
    CAttribute attributes;
    EXPECT_THROW(attributes.AddEntries({{false, -1, "negative"}}), std::runtime_error);
}

TEST(AttributeTest, MemoryReport)
{
    CAttribute empty;
    EXPECT_EQ(
        empty.GetMemoryReport(),
        std::make_pair(std::uint64_t{0},
                       std::string("CAttribute: attributes count=0, r-attributes count=0, deleted count=0, "
                                   "arena memory usage=0 B, total estimated memory usage=0 B.")));
    CAttribute attributes;
    AddNames(attributes, {"a", "b"});
    const auto [estimate, text] = attributes.GetMemoryReport();
    // Only the start of the text is compared, as the rest holds the total estimate, which is
    // checked by a lower bound below.
    EXPECT_THAT(
        text, ::testing::StartsWith("CAttribute: attributes count=2, r-attributes count=2, deleted count=2, "
                                    "arena memory usage=4104 B, "));
    EXPECT_GT(estimate, 4096U + 32U);
}

// Flagging an unknown name answers -1, does not create it and does not mark the table as modified.
TEST(AttributeTest, SetDeletedFlagOfUnknownNameChangesNothing)
{
    CAttribute attributes;
    EXPECT_EQ(attributes.SetDeletedFlag("nobody", true), -1);
    EXPECT_EQ(attributes.MarkDeleted("nobody"), -1);
    EXPECT_FALSE(attributes.IsModified());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
