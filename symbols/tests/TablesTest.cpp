/*
 * Pins the contents of the built-in symbol tables: the filter symbol lists, the label tables and
 * the filter definitions. All but the last test hand the fill function a container that already
 * holds entries, so a filler that appended or merged would miss the expected size. Each of those
 * then checks the size, a few sample entries and properties of the table as a whole, such as
 * uniqueness, grouping or row counts. The last test fixes the serialised bytes of one definition.
 * The tests share no state beyond two small helpers for resource identifiers and labels, so they
 * can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "symbols/FilterDefinitions.h"
#include "symbols/LabelCatalogues.h"
#include "symbols/SymbolsModule.h"
#include "symbols/catalogue/SymbolCatalogue.h"

namespace Brix::Symbols::Server
{
namespace
{

using Operators = FilterDefinition::Operators;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Puts a short resource number under the common high bits, so Res(0x29C) is 0x071000000000029C.
// The OR keeps the prefix intact only while the argument stays clear of those bits. Identifiers
// with other high bits are written out whole in the tests.
constexpr std::uint64_t Res(std::uint64_t low)
{
    return 0x0710000000000000ull | low;
}

// A label as every builder makes it: a resource identifier and no text.
void ExpectResourceLabel(const Label& label, std::uint64_t id)
{
    EXPECT_EQ(label.type(), Label::STR_RES_ID);
    // The getter also returns a value for a field that was never set, so presence is tested
    // separately to prove that the builder wrote the type.
    EXPECT_TRUE(label.has_type());
    EXPECT_EQ(static_cast<std::uint64_t>(label.res_id()), id);
    EXPECT_FALSE(label.has_literal());
}

TEST(FilterSymbolListsTest, ListsHoldTheirIdsWhateverTheVectorHeld)
{
    // The three vectors start with different lengths, so the exact sizes below hold only if each
    // call replaces the old contents.
    std::vector<std::int32_t> agent{7, 8}, server{9}, groups{1, 2, 3};
    CSymbolsModule::GetAgentEventLogTriggerSymbols(agent);
    CSymbolsModule::GetServerEventLogTriggerSymbols(server);
    CSymbolsModule::GetDynamicGroupFilterSymbols(groups);
    ASSERT_EQ(agent.size(), 23u);
    ASSERT_EQ(server.size(), 62u);
    ASSERT_EQ(groups.size(), 152u);
    EXPECT_EQ(agent.front(), 1571);
    EXPECT_EQ(agent.back(), 5659);
    EXPECT_EQ(groups.front(), 16);
    EXPECT_EQ(groups.back(), 5283);

    // std::includes and std::set_difference need both ranges in ascending order. Only the server
    // list is sorted here; the agent list goes in as filled, so its own order has to be ascending.
    std::sort(server.begin(), server.end());
    EXPECT_TRUE(std::includes(server.begin(), server.end(), agent.begin(), agent.end()));
    std::vector<std::int32_t> serverOnly;
    std::set_difference(server.begin(), server.end(), agent.begin(), agent.end(),
                        std::back_inserter(serverOnly));
    // Follows from the sizes once the agent list is a subset without duplicates: 62 - 23 = 39.
    ASSERT_EQ(serverOnly.size(), 39u);
    EXPECT_EQ(serverOnly.front(), 1581);
    EXPECT_EQ(serverOnly.back(), 5428);
    // A set drops duplicates, so equal sizes mean that no id stands twice in a list.
    for (const auto* list : {&agent, &server, &groups})
    {
        EXPECT_EQ(std::set<std::int32_t>(list->begin(), list->end()).size(), list->size());
    }
}

TEST(EventLogTriggerLogLabelsTest, ThirtySevenLogTypesWithTheirLabels)
{
    CSymbolsModule::LogTypeLabels labels;
    // Key 1 is not in the table and has to disappear. Key 88 is in it and has to lose its old
    // text, which the sample check below catches through has_literal.
    labels[1].set_literal("left over");
    labels[88].set_literal("left over");
    CSymbolsModule::FillEventLogTriggerLogLabels(labels);
    ASSERT_EQ(labels.size(), 37u);
    EXPECT_EQ(labels.count(1), 0u);
    EXPECT_EQ(labels.begin()->first, 6);
    EXPECT_EQ(labels.rbegin()->first, 269);

    // Different log types may share one label: 7 and 172 both carry 0x297, and 42 and 175 both
    // carry 0x279. A label therefore can't serve as a key back to its log type.
    const std::map<std::int32_t, std::uint64_t> telling = {
        {6, Res(0x29C)},   {7, Res(0x297)},   {42, Res(0x279)},  {88, Res(0x818)},  {93, Res(0x817)},
        {94, Res(0x4BD)},  {102, Res(0x27B)}, {162, Res(0x932)}, {166, Res(0x638)}, {172, Res(0x297)},
        {175, Res(0x279)}, {215, Res(0x79C)}, {216, Res(0x79D)}, {217, Res(0x79B)}, {230, Res(0x848)},
        {264, Res(0x9A5)}, {269, Res(0x29C)}};
    for (const auto& [logType, id] : telling)
    {
        SCOPED_TRACE(logType);
        // Stops the test when the key is missing, because at() on the next line would throw.
        ASSERT_EQ(labels.count(logType), 1u);
        ExpectResourceLabel(labels.at(logType), id);
    }
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [](const auto& row)
                            { return row.second.res_id() == static_cast<std::int64_t>(Res(0x29C)); }),
              14);
}

TEST(FieldOfInterestLabelsTest, HundredFortySevenRowsNamedByTheirOwnIdentifier)
{
    // Three default rows go in; appending to them would give 150 rows instead of 147.
    std::vector<Id64Label> labels(3);
    FillFieldOfInterestLabels(labels);
    ASSERT_EQ(labels.size(), 147u);
    EXPECT_EQ(labels.front().first, static_cast<std::int64_t>(Res(0x51B)));
    EXPECT_EQ(labels[1].first, static_cast<std::int64_t>(Res(0x803)));
    EXPECT_EQ(labels[2].first, static_cast<std::int64_t>(Res(0x804)));
    EXPECT_EQ(labels.back().first, static_cast<std::int64_t>(Res(0x4CA)));
    std::set<std::int64_t> ids;
    for (const auto& [id, label] : labels)
    {
        SCOPED_TRACE(id);
        // The row's key must equal the resource identifier in its label, so the uniqueness check
        // on the keys covers the labels too.
        ExpectResourceLabel(label, static_cast<std::uint64_t>(id));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), labels.size());
}

TEST(DataIdLabelTableTest, OneRowPerPrimaryRecordWithCategoryLabelsInRuns)
{
    std::vector<Id32Label> rows(5);
    FillDataIdToLabels(rows);
    // Has to be fatal: the loops below index fixed positions, and rows.size() - 4 would wrap
    // around on a shorter table because the type is unsigned.
    ASSERT_EQ(rows.size(), 1957u);

    std::vector<std::pair<std::int32_t, std::uint64_t>> head, tail;
    for (std::size_t at = 0; at < 12; ++at)
        head.emplace_back(rows[at].first, rows[at].second.res_id());
    for (std::size_t at = rows.size() - 4; at < rows.size(); ++at)
        tail.emplace_back(rows[at].first, rows[at].second.res_id());
    // The telling runs keep their place; data ids whose catalogue label is
    // another one are not in them.
    EXPECT_THAT(
        head,
        ElementsAre(std::pair{2461, Res(0x50)}, std::pair{4503, Res(0x50)}, std::pair{3652, Res(0x50)},
                    std::pair{4505, Res(0x50)}, std::pair{4501, Res(0x50)}, std::pair{2160, Res(0x50)},
                    std::pair{1910, Res(0x50)}, std::pair{262, Res(0x50)}, std::pair{5431, Res(0x50)},
                    std::pair{1753, Res(0x29F)}, std::pair{1731, Res(0x29F)}, std::pair{1683, Res(0x29F)}));
    EXPECT_THAT(tail, ElementsAre(std::pair{1759, Res(0x378)}, std::pair{1999, Res(0x2A8)},
                                  std::pair{1969, Res(0x2A8)}, std::pair{1968, Res(0x2A8)}));

    std::map<std::int32_t, std::uint64_t> byDataId;
    std::map<std::uint64_t, int> runLength;
    std::set<std::uint64_t> closedRuns;
    for (std::size_t at = 0; at < rows.size(); ++at)
    {
        const auto& [dataId, label] = rows[at];
        // The label's own identifier is passed back in, so this call tests the type and the
        // missing text. The identifiers are checked by the other expectations.
        ExpectResourceLabel(label, static_cast<std::uint64_t>(label.res_id()));
        EXPECT_TRUE(byDataId.emplace(dataId, label.res_id()).second) << "data id " << dataId << " twice";
        const auto id = static_cast<std::uint64_t>(label.res_id());
        // A change of label closes the previous run, and a label whose run is closed must not
        // return. With labels A, A, B, A, the third row closes A and the fourth fails because A is
        // already closed. The test for at > 0 keeps the first row from reading before the vector.
        if (at > 0 && static_cast<std::uint64_t>(rows[at - 1].second.res_id()) != id)
        {
            closedRuns.insert(static_cast<std::uint64_t>(rows[at - 1].second.res_id()));
            EXPECT_EQ(closedRuns.count(id), 0u) << "label " << id << " stands in two runs";
        }
        ++runLength[id];
    }
    // Counted before the lookups below, since operator[] adds a zero entry for a missing key and
    // would change the size.
    EXPECT_EQ(runLength.size(), 993u);
    EXPECT_EQ(runLength[Res(0x337)], 168);
    EXPECT_EQ(runLength[Res(0x197)], 158);
    EXPECT_EQ(runLength[Res(0x1CD)], 155);
    EXPECT_EQ(runLength[Res(0x0C7)], 81);
    EXPECT_EQ(runLength[Res(0x378)], 27);

    EXPECT_EQ(byDataId.at(1), Res(0x337));
    EXPECT_EQ(byDataId.count(1020), 0u);  // no category
    EXPECT_EQ(byDataId.count(2347), 0u);  // head event identifier of its log type
    EXPECT_EQ(byDataId.at(4526), Res(0x7FE));
    EXPECT_EQ(byDataId.rbegin()->first, 5804);
    EXPECT_EQ(byDataId.at(5804), Res(0x13E3));

    // Every row's label is its primary record's default label.
    SymbolDefinitions catalogue;
    FillSymbolDefinitions(catalogue);
    for (const auto& definition : catalogue)
    {
        const auto found = byDataId.find(definition.symbol_id());
        // Only definitions whose symbol id equals their data id are compared. Primary records
        // without a row in the table are passed over, as some data ids are left out on purpose.
        if (definition.symbol_id() == definition.data_id() && found != byDataId.end())
        {
            EXPECT_EQ(found->second, static_cast<std::uint64_t>(definition.default_label().res_id()))
                << definition.symbol_id();
        }
    }
}

TEST(EnumValueLabelsTest, SixtyTwoBlocksInAppendOrder)
{
    std::vector<EnumValueLabelRow> rows(2);
    FillEnumValueLabels(rows);
    ASSERT_EQ(rows.size(), 893u);
    const struct
    {
        // Counted from 1, so the loop below subtracts 1 before indexing.
        std::size_t row;  // 1-based
        std::int32_t type;
        std::uint64_t id;
    } telling[] = {
        {1, 72, Res(0x1EE)},     {3, 72, Res(0x1F0)},     {4, 96, Res(0x506)},    {490, 101, 0x60000000d},
        {491, 101, 0x60000000f}, {492, 101, 0x60000000e}, {493, 78, 0x12100000},  {494, 78, 0x12000000},
        {786, 78, 0x100000e14},  {787, 75, Res(0x21E)},   {893, 158, Res(0xA51)},
    };
    for (const auto& t : telling)
    {
        SCOPED_TRACE(t.row);
        EXPECT_EQ(rows[t.row - 1].type, t.type);
        ExpectResourceLabel(rows[t.row - 1].label, t.id);
    }
    std::map<std::uint64_t, int> occurrences;
    std::vector<std::int32_t> blockTypes;
    for (const auto& row : rows)
    {
        ++occurrences[static_cast<std::uint64_t>(row.label.res_id())];
        // A type is recorded only when it differs from the row before. A type that came back later
        // would be recorded twice, so 62 blocks together with 62 distinct types prove that each
        // type's rows stand together.
        if (blockTypes.empty() || blockTypes.back() != row.type)
            blockTypes.push_back(row.type);
    }
    EXPECT_EQ(blockTypes.size(), 62u);
    EXPECT_EQ(std::set<std::int32_t>(blockTypes.begin(), blockTypes.end()).size(), 62u);
    for (const auto id : {Res(0x1F2), Res(0x1F3), Res(0x1F4), Res(0x1F5)})
        EXPECT_EQ(occurrences[id], 2) << id;
    // The older problem codes are part of the catalogue as built.
    for (const std::uint64_t id : {0x12000009ull, 0x120001eeull, 0x18020013ull})
        EXPECT_EQ(occurrences[id], 1) << id;
    // Agrees with the row count: four identifiers occur twice, so 893 - 4 = 889 are distinct and
    // the remaining 885 occur once.
    EXPECT_EQ(occurrences.size(), 889u);
}

TEST(FilterDefinitionsTest, SeventeenHundredThirtyDefinitionsWithTheirOperatorsInOrder)
{
    FilterDefinitionMap definitions;
    // Symbol 2 must be gone after the fill, and the -1 under symbol 94 must be replaced by 94,
    // which the loop over all definitions verifies.
    definitions[2].set_symbol_id(2);
    definitions[94].set_symbol_id(-1);
    FillFilterDefinitions(definitions);
    ASSERT_EQ(definitions.size(), 1730u);
    EXPECT_EQ(definitions.begin()->first, 1);
    EXPECT_EQ(definitions.rbegin()->first, 5783);
    for (const auto absent : {2, 3, 4, 5, 6, 2001, 5784})
        EXPECT_EQ(definitions.count(absent), 0u) << absent;

    using O = FilterDefinition;
    // The order inside these lists matters, as they are compared element by element. Lists a and g
    // hold the same three operators and differ only in where OP_IN_EXACT stands.
    const std::vector<Operators> a{O::OP_EQUAL, O::OP_NOT_EQUAL, O::OP_IN_EXACT};
    const std::vector<Operators> b{O::OP_EQUAL,      O::OP_NOT_EQUAL,   O::OP_HAS_SUBSTRING,
                                   O::OP_HAS_PREFIX, O::OP_HAS_POSTFIX, O::OP_HAS_MASK,
                                   O::OP_REGEX,      O::OP_IN_EXACT,    O::OP_IN_STRING_MASK};
    const std::vector<Operators> c{O::OP_EQUAL, O::OP_NOT_EQUAL,    O::OP_GREATER, O::OP_GREATER_OR_EQUAL,
                                   O::OP_LESS,  O::OP_LESS_OR_EQUAL};
    auto d = c;
    d.insert(d.end(), {O::OP_IS_NULL, O::OP_IS_NOT_NULL});
    auto e = c;
    e.insert(e.end(), {O::OP_IN_EXACT, O::OP_IS_NULL, O::OP_IS_NOT_NULL});
    const std::vector<Operators> f{O::OP_EQUAL, O::OP_NOT_EQUAL};
    const std::vector<Operators> g{O::OP_IN_EXACT, O::OP_EQUAL, O::OP_NOT_EQUAL};
    const std::vector<Operators> h{O::OP_EQUAL, O::OP_NOT_EQUAL, O::OP_IS_NULL, O::OP_IS_NOT_NULL};
    auto i = c;
    i.insert(i.end(), {O::OP_HAS_SUBSTRING, O::OP_HAS_PREFIX, O::OP_HAS_POSTFIX, O::OP_REGEX, O::OP_IN_EXACT,
                       O::OP_IN_STRING_MASK});
    const std::vector<Operators> j{O::OP_GREATER, O::OP_LESS, O::OP_IS_NULL, O::OP_IS_NOT_NULL};
    auto k = c;
    k.insert(k.end(), {O::OP_IN_EXACT, O::OP_NOT_IN});
    const std::vector<Operators> l{O::OP_IN_MASK, O::OP_EQUAL};
    const struct
    {
        const std::vector<Operators>* list;
        // The counts add up to 1730, the size of the map, so the twelve lists together account for
        // every definition. A definition moved to another list needs both counts changed.
        int rows;
        std::vector<std::int32_t> symbols;
    } lists[] = {{&a, 571, {2000, 1, 80}}, {&b, 330, {10, 5783}}, {&c, 226, {9}},
                 {&d, 203, {8}},           {&e, 155, {7}},        {&f, 76, {115}},
                 {&g, 67, {94, 95, 4401}}, {&h, 56, {40}},        {&i, 28, {302}},
                 {&j, 10, {153}},          {&k, 5, {4235}},       {&l, 3, {1874, 2147}}};

    std::map<std::vector<Operators>, int> rowsByList;
    for (const auto& [id, definition] : definitions)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(definition.symbol_id(), id);
        EXPECT_TRUE(definition.has_is_repeated() && definition.is_repeated());
        // Required is written explicitly as false, whereas visible is left unset and reads as true
        // through its default. The difference shows in the serialised form, where an explicit
        // false takes up bytes and an unset field takes none.
        EXPECT_TRUE(definition.has_is_required() && !definition.is_required());
        EXPECT_FALSE(definition.has_is_visible());
        EXPECT_TRUE(definition.is_visible());
        std::vector<Operators> operators;
        for (const auto op : definition.allowed_operators())
            operators.push_back(static_cast<Operators>(op));
        // The whole operator sequence is the key, so the same operators in another order would
        // count as a separate list.
        ++rowsByList[operators];
    }
    EXPECT_EQ(rowsByList.size(), 12u);
    for (const auto& list : lists)
    {
        EXPECT_EQ(rowsByList[*list.list], list.rows);
        for (const auto symbol : list.symbols)
        {
            EXPECT_THAT(definitions.at(symbol).allowed_operators(), ElementsAreArray(*list.list)) << symbol;
        }
    }
}

TEST(FilterDefinitionsTest, SerialisedDefinitionHoldsFieldsOneToThreeAndOneUnpackedFieldFourPerOperator)
{
    FilterDefinitionMap definitions;
    FillFilterDefinitions(definitions);
    // Symbol 4401 needs a two-byte varint: 4401 = 34 * 128 + 49, so the low seven bits 0x31 go
    // first with the continuation bit as 0xb1, followed by 0x22. Its operators come from list g
    // and appear as 11, 0 and 1, each behind its own 0x20 tag; a packed field would have one tag
    // and a length.
    const auto wire = definitions.at(4401).SerializeAsString();
    // Tags: 1 and 2 varint (0x08, 0x10), 3 varint (0x18), 4 varint (0x20).
    const std::string expected{'\x08', '\x01', '\x10', '\x00', '\x18', '\xb1', '\x22',
                               '\x20', '\x0b', '\x20', '\x00', '\x20', '\x01'};
    EXPECT_EQ(wire, expected);
}

}  // namespace
}  // namespace Brix::Symbols::Server
