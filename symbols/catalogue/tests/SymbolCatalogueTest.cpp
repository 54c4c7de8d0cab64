/*
 * Pins the content and the format of the filled symbol catalogue. Some tests look at single
 * records by position or by highest number, others walk all records and compare totals, so a
 * change of the catalogue data usually means changing the numbers here too. Each test fills a
 * vector of its own and shares nothing with the others. Presence flags are checked beside the
 * values, because an unset protobuf field reads as its default and would otherwise pass for a set
 * one.
 */
#include "symbols/catalogue/SymbolCatalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace Brix::Symbols::Server
{
namespace
{

using Brix::Common::DataDefinition::Common::Label;
using Brix::Common::DataDefinition::Symbol::SymbolDefinition;

constexpr std::size_t kRecords = 3886;
constexpr std::int64_t kLabelPrefix = 0x0710000000000000;
// Labels from this number upwards are the ones
// ChosenLabelsAreOnePerRecordOrSharedWithTheStatusTwin expects to be numbered without a gap.
constexpr std::int64_t kFirstChosenLabel = 0x0710000000001000;

SymbolDefinitions Catalogue()
{
    SymbolDefinitions definitions;
    FillSymbolDefinitions(definitions);
    return definitions;
}

// Joins the protobuf bytes of the records in vector order, so the order counts in a comparison as
// well as the content.
std::string Serialised(const SymbolDefinitions& definitions)
{
    std::string all;
    for (const auto& definition : definitions)
        all += definition.SerializeAsString() + '\n';
    return all;
}

TEST(SymbolCatalogueTest, FillReplacesWhatTheVectorHeldAndTwoCallsAgree)
{
    // Starts with five foreign records: had the fill appended instead of replacing, the size would
    // be 3891 and not 3886.
    SymbolDefinitions definitions(5);
    definitions[0].set_symbol_id(99999);
    definitions[0].set_data_id(99999);
    FillSymbolDefinitions(definitions);
    ASSERT_EQ(definitions.size(), kRecords);

    SymbolDefinitions again;
    CSymbolDefinitionCatalogue::Fill(again);
    ASSERT_EQ(again.size(), kRecords);
    // Serialised bytes compare every field and every presence flag.
    EXPECT_EQ(Serialised(definitions), Serialised(again));

    // Filling an already full vector must not double it to 7772.
    FillSymbolDefinitions(again);
    EXPECT_EQ(again.size(), kRecords);
}

TEST(SymbolCatalogueTest, KnownRecordsAtTheirPositions)
{
    struct Case
    {
        std::size_t position;
        std::int32_t symbol;
        SymbolDefinition::SymbolDataType type;
        // An empty logId leaves the log ID unchecked, whereas an empty category demands that the
        // field is absent.
        std::optional<std::int32_t> logId;
        std::optional<std::int64_t> category;
        std::optional<std::int64_t> label;
    };
    const Case cases[] = {
        {0, 2000, SymbolDefinition::ST_SO_SOURCE, 110, 0x0710000000000008, 0x0710000000000337},
        {8, 1, SymbolDefinition::ST_SO_SOURCE, 1, 0x07100000000002AA, 0x0710000000000337},
        {kRecords - 1, 1372, SymbolDefinition::ST_TIME_DATE, std::nullopt, std::nullopt, 0x0710000000000378},
    };
    const auto definitions = Catalogue();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        const auto& d = definitions.at(c.position);
        EXPECT_EQ(d.symbol_id(), c.symbol);
        EXPECT_EQ(d.symbol_data_type(), c.type);
        if (c.logId)
        {
            EXPECT_EQ(d.log_id(), *c.logId);
        }
        EXPECT_EQ(d.has_field_of_interest_id(), c.category.has_value());
        // The getter of an unset field returns 0, so value_or(0) serves records with and without a
        // category.
        EXPECT_EQ(d.field_of_interest_id(), c.category.value_or(0));
        EXPECT_EQ(d.default_label().res_id(), *c.label);
    }
    // The last case gives no log ID to compare, but the record must still have one.
    EXPECT_TRUE(definitions.back().has_log_id());
}

TEST(SymbolCatalogueTest, HighestSymbolIsABooleanBaseWithoutLogIdentifier)
{
    const auto definitions = Catalogue();
    const SymbolDefinition* highest = nullptr;
    // The whole catalogue is searched because its order is not that of the symbol IDs: symbol 2000
    // stands at position 0 and symbol 1 at position 8.
    for (const auto& d : definitions)
        if (highest == nullptr || d.symbol_id() > highest->symbol_id())
            highest = &d;
    ASSERT_NE(highest, nullptr);
    EXPECT_EQ(highest->symbol_id(), 5804);
    EXPECT_EQ(highest->data_id(), 5804);
    EXPECT_EQ(highest->symbol_data_type(), SymbolDefinition::ST_BOOLEAN);
    EXPECT_EQ(highest->symbol_aggregation(), SymbolDefinition::SA_NONE);
    EXPECT_FALSE(highest->has_log_id());
    EXPECT_EQ(highest->log_id(), 0);
    EXPECT_EQ(highest->field_of_interest_id(), 0x0710000000000038);

    // Both enumerations travel although they hold 0.
    SymbolDefinition parsed;
    // A round trip through the serialised form shows which fields are really written, which the
    // getters alone could not tell from defaults.
    ASSERT_TRUE(parsed.ParseFromString(highest->SerializeAsString()));
    EXPECT_TRUE(parsed.has_symbol_data_type());
    EXPECT_TRUE(parsed.has_symbol_aggregation());
    EXPECT_EQ(static_cast<int>(parsed.symbol_data_type()), 0);
    EXPECT_EQ(parsed.symbol_aggregation(), SymbolDefinition::SA_NONE);
    EXPECT_FALSE(parsed.has_supports_autocomplete());
}

TEST(SymbolCatalogueTest, EveryRecordKeepsTheRecordFormat)
{
    const auto definitions = Catalogue();
    std::set<std::int32_t> symbols, dataIds, logIds;
    std::set<std::int64_t> categories, labels;
    std::size_t withCategory = 0, withVariable = 0, withAutocomplete = 0, derived = 0;
    // The pointers lead into definitions, which must not change while this map is in use.
    std::map<std::int32_t, const SymbolDefinition*> bySymbol;
    for (const auto& d : definitions)
    {
        SCOPED_TRACE(d.symbol_id());
        EXPECT_TRUE(symbols.insert(d.symbol_id()).second) << "symbol id twice";
        dataIds.insert(d.data_id());
        if (d.has_log_id())
            logIds.insert(d.log_id());
        if (d.has_field_of_interest_id())
        {
            ++withCategory;
            categories.insert(d.field_of_interest_id());
        }
        withVariable += d.has_variable_name();
        // The flag is either absent or true; a stored false would break the format and also the
        // count in the next line.
        ASSERT_TRUE(!d.has_supports_autocomplete() || d.supports_autocomplete());
        withAutocomplete += d.has_supports_autocomplete();
        EXPECT_TRUE(d.has_symbol_data_type());
        EXPECT_TRUE(d.has_symbol_aggregation());
        EXPECT_EQ(d.predefined_constant_size(), 0);
        EXPECT_FALSE(d.has_default_tendency());
        EXPECT_FALSE(d.has_default_format());
        ASSERT_TRUE(d.has_default_label());
        EXPECT_TRUE(d.default_label().has_type());
        EXPECT_EQ(d.default_label().type(), Label::STR_RES_ID);
        EXPECT_FALSE(d.default_label().has_literal());
        // Clears the low 32 bits and compares the rest: 0x0710000000000337 becomes
        // 0x0710000000000000. A label with anything else in its upper half fails.
        EXPECT_EQ(d.default_label().res_id() & ~std::int64_t{0xFFFFFFFF}, kLabelPrefix);
        labels.insert(d.default_label().res_id());
        // The aggregation tells the two kinds of record apart: with SA_NONE the data ID is the
        // record's own symbol ID, otherwise it names another record.
        if (d.symbol_aggregation() != SymbolDefinition::SA_NONE)
        {
            ++derived;
            // A derived record stands after its base, in its run.
            const auto base = bySymbol.find(d.data_id());
            // Records enter bySymbol only after their own checks, so a base that stands later in
            // the catalogue is not found. The assertion also guards the dereferences below.
            ASSERT_NE(base, bySymbol.end());
            EXPECT_EQ(base->second->log_id(), d.log_id());
            EXPECT_EQ(base->second->field_of_interest_id(), d.field_of_interest_id());
        }
        else
        {
            EXPECT_EQ(d.data_id(), d.symbol_id());
        }
        bySymbol[d.symbol_id()] = &d;
    }
    // 2884 data IDs and 1002 derived records make up the 3886 records, so derived records bring in
    // no data ID of their own.
    EXPECT_EQ(dataIds.size(), 2884u);
    EXPECT_EQ(derived, 1002u);
    EXPECT_EQ(logIds.size(), 208u);
    EXPECT_EQ(withCategory, 3013u);
    EXPECT_EQ(categories.size(), 145u);
    EXPECT_EQ(withVariable, 102u);
    EXPECT_EQ(withAutocomplete, 31u);
    for (const auto category : categories)
        EXPECT_EQ(labels.count(category), 0u) << std::hex << category << " is a label and a category";
}

// Records without a given label have one of their own from kFirstChosenLabel
// upwards, except history records, which share their status twin's.
TEST(SymbolCatalogueTest, ChosenLabelsAreOnePerRecordOrSharedWithTheStatusTwin)
{
    const auto definitions = Catalogue();
    std::map<std::int64_t, std::vector<std::int32_t>> holders;
    for (const auto& d : definitions)
        if (d.default_label().res_id() >= kFirstChosenLabel)
            holders[d.default_label().res_id()].push_back(d.log_id());
    ASSERT_FALSE(holders.empty());
    std::int64_t expected = kFirstChosenLabel;
    // The map runs through the labels in ascending order, so comparing with a counter finds gaps.
    // After the first gap the later labels fail too, as the counter does not catch up.
    for (const auto& [label, logs] : holders)
    {
        SCOPED_TRACE(label);
        EXPECT_EQ(label, expected++) << "chosen labels are numbered without gap";
        EXPECT_LE(logs.size(), 2u);
        // Two records may share a label only if they belong to different log types.
        if (logs.size() == 2)
        {
            EXPECT_NE(logs[0], logs[1]);
        }
    }
}

}  // namespace
}  // namespace Brix::Symbols::Server
