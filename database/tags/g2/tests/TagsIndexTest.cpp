/*
 * Pins down the behaviour of TagsIndex: lookup by tag and type, copies that share bitmaps until
 * one is changed, and the collection of changed entries as table rows. Most tests start from the
 * rows of Stored, apply sets or unsets, then collect rows and compare ids, row uuids and counts.
 * BitmapAddresses compares bitmaps by identity, which shows whether two holders share one or
 * merely have equal ids.
 */
#include "database/tags/g2/TagsIndex.h"

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/uuid/string_generator.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
namespace Types = Brix::Common::DataDefinition::StaticObject;

constexpr StaticObjectType kComputer = Types::COMPUTER;
constexpr StaticObjectType kUser = Types::STAFF_USER;

// The order of the ids does not matter and repeated ids collapse, since a bitmap is a set.
BitmapPtr BitmapOf(std::initializer_list<std::uint32_t> ids)
{
    auto bitmap = boost::make_shared<roaring::Roaring>();
    for (const std::uint32_t id : ids)
    {
        bitmap->add(id);
    }
    return bitmap;
}

// Relies on BitmapToIds, which has its own test against literal ids further down.
std::vector<int> Ids(const roaring::Roaring& bitmap)
{
    return BitmapToIds(bitmap);
}

// The generator throws on malformed text, so a mistyped uuid fails the test at once.
boost::uuids::uuid Uuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

// The caller picks the uuid, so a test can tell a rewritten stored row from one that got a new
// uuid.
TagsG2DataRow Row(const std::string& tag, StaticObjectType type, const char* uuid,
                  std::initializer_list<std::uint32_t> ids)
{
    return TagsG2DataRow{tag, static_cast<std::int32_t>(type), Uuid(uuid), BitmapOf(ids)};
}

/// The index as the table rows give it: tag A on computers {1, 2} and users
/// {2, 7}, tag B on computers {2, 9}.
TagsIndex Stored()
{
    TagsIndex index;
    // Filling leaves the entries unmarked, so a later collection returns just what the test itself
    // changed.
    index.FillFromRows({Row("A", kComputer, "00000000-0000-4000-8000-0000000000a1", {1, 2}),
                        Row("A", kUser, "00000000-0000-4000-8000-0000000000a2", {2, 7}),
                        Row("B", kComputer, "00000000-0000-4000-8000-0000000000b1", {2, 9})});
    return index;
}

/// The addresses of the bitmaps by (tag, type), to see which ones two
/// indexes share.
std::map<std::pair<std::string, int>, const roaring::Roaring*> BitmapAddresses(const TagsIndex& index)
{
    std::map<std::pair<std::string, int>, const roaring::Roaring*> addresses;
    index.ForEach(
        [&](const std::string& tag, StaticObjectType type, const roaring::Roaring& bitmap) {
            // ForEach hands out the stored bitmap itself, so its address identifies it. The
            // pointer is valid only while some index or row still holds that bitmap, and of two
            // entries with the same tag and type just the last one visited is kept.
            addresses[{tag, type}] = &bitmap;
        });
    return addresses;
}

// An unknown tag gives an empty bitmap, with or without a type, and no exception.
TEST(TagsIndexTest, EmptyIndexAnswersNothing)
{
    const TagsIndex index;
    EXPECT_TRUE(index.IsEmpty());
    EXPECT_THAT(index.GetTagNames(), IsEmpty());
    EXPECT_TRUE(index.GetBitmap("A", std::nullopt).isEmpty());
    EXPECT_TRUE(index.GetBitmap("A", kComputer).isEmpty());
}

// Without a type the lookup unites the tag's entries: A has {1, 2} and {2, 7}, which gives {1, 2,
// 7} with the shared id 2 once. The names "a" and " A" find nothing because tags are compared
// exactly, without folding case or trimming blanks.
TEST(TagsIndexTest, LooksUpByTypeOrUnitesAllTypes)
{
    const TagsIndex index = Stored();
    struct Case
    {
        std::string tag;
        std::optional<StaticObjectType> type;
        std::vector<int> ids;
    };
    const std::vector<Case> cases = {
        {"A", std::nullopt, {1, 2, 7}}, {"A", kComputer, {1, 2}},
        {"A", kUser, {2, 7}},           {"B", kUser, {}},
        {"B", std::nullopt, {2, 9}},    {"C", std::nullopt, {}},
        {"a", std::nullopt, {}},        {" A", kComputer, {}},
    };
    for (const Case& c : cases)
    {
        // The failure message prints the computer type for a case that has no type.
        EXPECT_EQ(Ids(index.GetBitmap(c.tag, c.type)), c.ids)
            << "[" << c.tag << "] " << c.type.value_or(kComputer);
    }
    EXPECT_THAT(index.GetTagNames(), UnorderedElementsAre("A", "B"));
}

TEST(TagsIndexTest, ATypedLookupIsACopyThatLeavesTheIndexAlone)
{
    const TagsIndex index = Stored();
    roaring::Roaring copy = index.GetBitmap("A", kComputer);
    // Id 100 is absent from the stored entry, so it would show up in the next lookup if the result
    // still shared storage with the index.
    copy.add(100);
    EXPECT_EQ(Ids(index.GetBitmap("A", kComputer)), (std::vector<int>{1, 2}));
}

TEST(TagsIndexTest, TagNamesDifferingInCaseOrBlanksAreDifferentTags)
{
    TagsIndex index;
    // The same id goes to each name, so the names alone keep the four entries apart.
    for (const char* name : {"web", "Web", " web", "web "})
    {
        index.ApplySet(true, name, {{kComputer, {1}}});
    }
    EXPECT_THAT(index.GetTagNames(), UnorderedElementsAre("web", "Web", " web", "web "));
}

// Copying an index is cheap because the bitmaps are shared, and this is sound only if a change
// first gives the entry a bitmap of its own. The test covers both directions, adding ids to A and
// removing one from B, and checks that the published index still answers with its old ids.
TEST(TagsIndexTest, ACopyModifiesPrivateBitmapsAndSharesTheOthers)
{
    const auto published = boost::make_shared<const TagsIndex>(Stored());
    const auto before = BitmapAddresses(*published);

    TagsIndex copy(*published);
    EXPECT_EQ(BitmapAddresses(copy), before);  // copying shares every bitmap

    copy.ApplySet(true, "A", {{kComputer, {3, 5}}});
    copy.ApplySet(false, "B", {{kComputer, {9}}});

    EXPECT_EQ(Ids(published->GetBitmap("A", kComputer)), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ids(published->GetBitmap("B", kComputer)), (std::vector<int>{2, 9}));
    EXPECT_EQ(Ids(copy.GetBitmap("A", kComputer)), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(Ids(copy.GetBitmap("B", kComputer)), (std::vector<int>{2}));

    const auto after = BitmapAddresses(copy);
    // A new address means the entry was given its own bitmap before the change. The user entry of
    // A keeps its address, so the split happens per entry and not for the whole tag.
    EXPECT_NE(after.at({"A", kComputer}), before.at({"A", kComputer}));
    EXPECT_NE(after.at({"B", kComputer}), before.at({"B", kComputer}));
    EXPECT_EQ(after.at({"A", kUser}), before.at({"A", kUser}));

    // A second change of a changed entry works on its own bitmap again.
    copy.ApplySet(true, "A", {{kComputer, {4}}});
    // The bitmap is already private to this copy, so the same address is expected: a further
    // change must not copy it again.
    EXPECT_EQ(BitmapAddresses(copy).at({"A", kComputer}), after.at({"A", kComputer}));
    EXPECT_EQ(Ids(copy.GetBitmap("A", kComputer)), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(TagsIndexTest, CollectsOneRowPerChangedEntryAndSkipsTheOthers)
{
    TagsIndex index = Stored();
    // The empty id list for users must not mark that entry as changed. Only the computer entry of
    // A and the new tag may give rows, which makes two.
    index.ApplySet(true, "A", {{kComputer, {3}}, {kUser, {}}});
    index.ApplySet(true, "New", {{kUser, {4, 8}}});

    std::vector<TagsG2DataRow> rows;
    SaveCounts counts;
    index.CollectChangedRows(rows, counts);

    ASSERT_EQ(rows.size(), 2U);
    std::map<std::string, TagsG2DataRow> byTag;
    for (const TagsG2DataRow& row : rows)
    {
        // Keyed by tag because the order of the rows is not fixed here; this works since each of
        // the two tags has a single changed entry.
        byTag[row.tagName] = row;
    }
    const TagsG2DataRow& changed = byTag.at("A");
    EXPECT_EQ(changed.objectType, kComputer);
    EXPECT_EQ(changed.rowUuid, Uuid("00000000-0000-4000-8000-0000000000a1"));  // the stored row is rewritten
    ASSERT_TRUE(changed.data);
    EXPECT_EQ(Ids(*changed.data), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(changed.data.get(), BitmapAddresses(index).at({"A", kComputer}));  // shared, not copied

    const TagsG2DataRow& created = byTag.at("New");
    EXPECT_EQ(created.objectType, kUser);
    // The tag New has no stored row to reuse, so its entry gets a random version 4 uuid.
    EXPECT_EQ(created.rowUuid.version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(created.rowUuid.variant(), boost::uuids::uuid::variant_rfc_4122);
    ASSERT_TRUE(created.data);
    EXPECT_EQ(Ids(*created.data), (std::vector<int>{4, 8}));

    // CardSum adds up the ids of the collected rows: three for A and two for New.
    EXPECT_EQ(fmt::format("{}", counts), "(CardSum: 5, Rows: 2, EmptyRows: 0)");

    // The flags are cleared: nothing more to collect.
    std::vector<TagsG2DataRow> again;
    SaveCounts none;
    index.CollectChangedRows(again, none);
    EXPECT_THAT(again, IsEmpty());
    EXPECT_EQ(fmt::format("{}", none), "(CardSum: 0, Rows: 0, EmptyRows: 0)");
}

// Fifty tags with two types each make 100 entries. The set drops repeated uuids, so a size of 100
// shows that no two entries share one.
TEST(TagsIndexTest, NewEntriesGetDistinctRowUuids)
{
    TagsIndex index;
    for (int i = 0; i < 50; ++i)
    {
        index.ApplySet(true, "tag" + std::to_string(i), {{kComputer, {1}}, {kUser, {1}}});
    }
    std::vector<TagsG2DataRow> rows;
    SaveCounts counts;
    index.CollectChangedRows(rows, counts);
    std::set<boost::uuids::uuid> uuids;
    for (const TagsG2DataRow& row : rows)
    {
        uuids.insert(row.rowUuid);
    }
    EXPECT_EQ(uuids.size(), 100U);
}

// An entry that loses its last id leaves the index and is reported as a row without data. An unset
// where there was no entry to begin with gives such a row too. Tag B disappears from the names
// with its single entry, while A stays because its computer entry remains.
TEST(TagsIndexTest, EmptiedEntriesBecomeRowsWithoutDataAndLeaveTheIndex)
{
    struct Case
    {
        const char* what;
        std::string tag;
        StaticObjectType type;
        std::vector<int> unset;
        std::vector<std::string> namesAfter;
        std::uint64_t cardSum;
    };
    const std::vector<Case> cases = {
        {"every id of the only entry of B", "B", kComputer, {9, 2, 2}, {"A"}, 0},
        {"every id of one of two entries of A", "A", kUser, {2, 7}, {"A", "B"}, 0},
        {"an unset where no entry is", "C", kComputer, {4}, {"A", "B"}, 0},
        {"an unset of a type the tag lacks", "B", kUser, {2}, {"A", "B"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TagsIndex index = Stored();
        index.ApplySet(false, c.tag, {{c.type, c.unset}});
        std::vector<TagsG2DataRow> rows;
        SaveCounts counts;
        index.CollectChangedRows(rows, counts);
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows[0].tagName, c.tag);
        EXPECT_EQ(rows[0].objectType, c.type);
        EXPECT_FALSE(rows[0].data);
        // A row without data counts under EmptyRows and not under Rows, so the one collected row
        // leaves Rows at 0.
        EXPECT_EQ(fmt::format("{}", counts), "(CardSum: 0, Rows: 0, EmptyRows: 1)");
        EXPECT_THAT(index.GetTagNames(), ::testing::UnorderedElementsAreArray(c.namesAfter));
        EXPECT_TRUE(index.GetBitmap(c.tag, c.type).isEmpty());
    }
}

// Without ids no entry is created, for a set as well as for an unset. This differs from unsetting
// a real id on a missing entry, which does produce a row.
TEST(TagsIndexTest, EmptyIdListsAndEmptyMapsChangeNothing)
{
    TagsIndex index;
    index.ApplySet(true, "A", {});
    index.ApplySet(true, "A", {{kComputer, {}}});
    index.ApplySet(false, "A", {{kUser, {}}});
    EXPECT_TRUE(index.IsEmpty());
}

// Two rows with the same tag and type are not merged. A typed lookup and ApplySet both use
// whichever entry comes first in the index, while an untyped lookup unites the two.
TEST(TagsIndexTest, RowsOfOneTagAndTypeStayTwoEntriesAndTheFirstOneAnswers)
{
    TagsIndex index;
    index.FillFromRows({Row("A", kComputer, "00000000-0000-4000-8000-000000000001", {1}),
                        Row("A", kComputer, "00000000-0000-4000-8000-000000000002", {2})});
    std::vector<int> firstIds;
    index.ForEachOfTag("A",
                       [&](const std::string&, StaticObjectType, const roaring::Roaring& bitmap)
                       {
                           // Which of the two rows comes first is not assumed, so the test learns
                           // it from the iteration and keeps just the first bitmap's ids.
                           if (firstIds.empty())
                           {
                               firstIds = Ids(bitmap);
                           }
                       });
    EXPECT_EQ(Ids(index.GetBitmap("A", kComputer)), firstIds);
    EXPECT_EQ(Ids(index.GetBitmap("A", std::nullopt)), (std::vector<int>{1, 2}));
    EXPECT_THAT(index.GetTagNames(), ElementsAre("A"));

    index.ApplySet(true, "A", {{kComputer, {5}}});
    std::vector<TagsG2DataRow> rows;
    SaveCounts counts;
    index.CollectChangedRows(rows, counts);
    ASSERT_EQ(rows.size(), 1U);
    // Only the first entry was changed: if it held {1}, the collected row is {1, 5} and the entry
    // with {2} gives no row. Appending 5 keeps the expected list ascending.
    firstIds.push_back(5);
    EXPECT_EQ(Ids(*rows[0].data), firstIds);
}

// Filling discards the former tags A and B instead of adding to them. The equal address shows that
// the index holds the very bitmap of the row, not a copy, so whoever keeps the row must not modify
// it.
TEST(TagsIndexTest, FillFromRowsReplacesTheContentAndSharesTheRowsBitmaps)
{
    TagsIndex index = Stored();
    const std::vector<TagsG2DataRow> rows = {Row("Z", kUser, "00000000-0000-4000-8000-00000000000f", {11})};
    index.FillFromRows(rows);
    EXPECT_THAT(index.GetTagNames(), ElementsAre("Z"));
    EXPECT_EQ(BitmapAddresses(index).at({"Z", kUser}), rows[0].data.get());

    // Filled entries are not changed: a collection writes nothing.
    std::vector<TagsG2DataRow> collected;
    SaveCounts counts;
    index.CollectChangedRows(collected, counts);
    EXPECT_THAT(collected, IsEmpty());
}

// GetTagsListFillResult appends the tag names of each row's id to the row's text, for the rows
// within a range of positions. The test covers the range limits, text that is already there, the
// type filter and an empty list.
TEST(TagsIndexTest, FillsTagListsOfTheRowsInTheRange)
{
    TagsIndex index;
    index.ApplySet(true, "A", {{kComputer, {5}}});
    index.ApplySet(true, "B", {{kComputer, {5, 6}}});
    index.ApplySet(true, "C", {{kComputer, {6}}, {kUser, {6}}});
    const auto snapshot = boost::make_shared<const TagsIndex>(index);

    // Texts follow index order; the expected ones are built in that order.
    std::string five;
    std::string six;
    for (const std::string& name : snapshot->GetTagNames())
    {
        for (const auto& [id, text] : {std::pair<int, std::string*>{5, &five}, {6, &six}})
        {
            snapshot->ForEachOfTag(name,
                                   [&, id = id, text = text](const std::string&, StaticObjectType,
                                                             const roaring::Roaring& bitmap)
                                   {
                                       if (bitmap.contains(id))
                                       {
                                           *text += (text->empty() ? "" : ",") + name;
                                       }
                                   });
        }
    }
    ASSERT_EQ(std::count(six.begin(), six.end(), 'C'), 2);  // both entries of C hold 6

    std::vector<std::pair<int, std::string>> rows = {{5, "old"}, {5, ""}, {6, ""}, {6, ""}};
    // Both ends of the range are included: rows 1 and 2 are filled, while rows 0 and 3 keep their
    // text although their ids carry tags.
    GetTagsListFillResult(snapshot, std::nullopt, rows, {1, 2});
    EXPECT_EQ(rows[0].second, "old");
    EXPECT_EQ(rows[1].second, five);
    EXPECT_EQ(rows[2].second, six);
    EXPECT_EQ(rows[3].second, "");

    std::vector<std::pair<int, std::string>> tagged = {{5, "x"}};
    GetTagsListFillResult(snapshot, std::nullopt, tagged, {0, 0});
    // Existing text is kept, and the names follow it after a comma.
    EXPECT_EQ(tagged[0].second, "x," + five);

    std::vector<std::pair<int, std::string>> users = {{5, ""}, {6, ""}};
    // With a type, just the entries of that type count. Id 6 is in both entries of C but gets the
    // name once, and id 5 is on no user entry, so its text stays empty.
    GetTagsListFillResult(snapshot, kUser, users, {0, 1});
    EXPECT_EQ(users[0].second, "");
    EXPECT_EQ(users[1].second, "C");

    std::vector<std::pair<int, std::string>> none;
    // An inclusive range over no rows ends at 0 - 1, which wraps to the largest unsigned value.
    // The call must cope with this without touching a row.
    GetTagsListFillResult(snapshot, std::nullopt, none, {0, static_cast<unsigned long>(-1)});
    EXPECT_THAT(none, IsEmpty());
}

TEST(TagsIndexTest, BitmapToIdsListsTheMembersAscending)
{
    EXPECT_THAT(BitmapToIds(roaring::Roaring()), IsEmpty());
    // The ids are given unsorted and on both sides of 65536, where Roaring starts a new container
    // because it groups values by their upper 16 bits. The order must hold across containers as
    // well.
    EXPECT_THAT(BitmapToIds(*BitmapOf({70000, 3, 65536, 1})), ElementsAre(1, 3, 65536, 70000));
}

TEST(TagsIndexTest, CountsPrintWithoutOptionsOnly)
{
    SaveCounts save;
    save.CardSum = 7;
    save.EmptyRows = 2;
    save.Rows = 3;
    EXPECT_EQ(fmt::format("{}", save), "(CardSum: 7, Rows: 3, EmptyRows: 2)");

    CleanupCounts cleanup;
    cleanup.Total = 9;
    cleanup.NoOp = 4;
    cleanup.Skipped = 3;
    cleanup.SkippedBitSum = 12;
    cleanup.Cleaned = 2;
    cleanup.CleanedBitSum = 40;
    EXPECT_EQ(fmt::format("{}", cleanup),
              "(Total: 9, NoOp: 4, Skipped: 3 (BitSum: 12), Cleaned: 2 (BitSum: 40)))");

    // The matcher compares the whole message, character for character, so the formatter's text and
    // this one must change together.
    const std::string invalid = "Brix::Common::TraceLog::NoOptionsFormatter::parse: Ivalid format.";
    // The runtime wrapper puts off the check of the format string until the call, so the error can
    // be caught as an exception instead of stopping the build.
    EXPECT_THAT([&] { (void)fmt::format(fmt::runtime("{:x}"), save); },
                ::testing::ThrowsMessage<fmt::format_error>(invalid));
    EXPECT_THAT([&] { (void)fmt::format(fmt::runtime("{:w}"), cleanup); },
                ::testing::ThrowsMessage<fmt::format_error>(invalid));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
