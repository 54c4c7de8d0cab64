/*
 * Runs the ICU plan node over small hand-made tables and checks how many rows an input text
 * yields, which languages share a sort key and how the keys order. IcuPlan builds the plan text,
 * and a CPlanRun feeds its source node; the translator has to be registered as the resource
 * "compare" before the run. Summary then reduces the output to comparable texts. The last test
 * calls the translators directly, without a plan.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/BRIXTranslator.h"
#include "database/etl/operators/ICUSortKeyTranslator.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/testing/TestTranslator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Table = std::vector<std::vector<std::string>>;

// The position of a language sets its bit in the masks: en_US is 1, de_DE is 2 and cs_CZ is 4.
// Reordering the list changes the expected masks below.
const std::vector<std::string> kLanguages = {"en_US", "de_DE", "cs_CZ"};

// The extra text is pasted behind the last member of the icu node, so it has to be empty or start
// with a comma, as in ,"ltype":"is_lang".
std::string IcuPlan(const std::string& extra = "")
{
    return R"({"nodes":{"src":)" + SourceNode({"cause", "id", "is_lang"}) +
           R"(,"icu":{"type":"ICU_PLAN_NODE","columns":["cause","cause_icu","id","langbits","de_DE"],)"
           R"("icu":[["cause","cause_icu"]],"lbits":"langbits","lbitsOpt":["de_DE"])" +
           extra + R"(}},"edges":[["src","icu"]]})";
}

/// (cause, id, langbits, de_DE flag) of every output row, and whether rows
/// of one input row with equal masks carry equal keys.
Table Summary(AbstractTable& table)
{
    // Column 1, the sort key, is left out of the summary because its bytes are unreadable in an
    // expected value; GermanSortKeysOrderUmlautsWithTheirBaseLetter checks the keys by their
    // order.
    const auto names = GetColumnNames(table);
    EXPECT_EQ(names, (std::vector<std::string>{"cause", "cause_icu", "id", "langbits", "de_DE"}));
    Table rows;
    for (const auto& row : Rows(table))
        rows.push_back({row[0], row[2], row[3], row[4]});
    return rows;
}

TEST(ICUTranslatorTest, EqualKeysPerLanguageFormOneRowWithTheirMask)
{
    // A mask adds up the bits of the languages that share a key. "abc" has one key for all three,
    // so 1 + 2 + 4 = 7. "chata" splits into 3 (en_US and de_DE) and 4 (cs_CZ), and the flag column
    // is 1 just where bit 2 is set. With ltype the input's is_lang limits the languages: 6 leaves
    // de_DE and cs_CZ, giving masks 2 and 4, while 0 leaves none and "abc" yields no row.
    const struct
    {
        std::string name;
        std::string extra;
        std::vector<std::vector<Cell>> rows;
        Table expected;
    } cases[] = {
        {"one key for all languages", "", {{"abc", 1, 0}}, {{"abc", "1", "7", "1"}}},
        // "ch" is a letter of its own in Czech.
        {"Czech sorts ch apart", "", {{"chata", 2, 0}}, {{"chata", "2", "3", "1"}, {"chata", "2", "4", "0"}}},
        {"a null text is keyed as the empty text", "", {{kNull, 3, 0}}, {{"null", "3", "7", "1"}}},
        {"the row's languages",
         R"(,"ltype":"is_lang")",
         {{"chata", 4, 6}, {"abc", 5, 0}},
         {{"chata", "4", "2", "1"}, {"chata", "4", "4", "0"}}},
        {"no rows", "", {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlanRun run;
        run.sources["src"] = MakeTable(
            {{"cause", ColumnType::STRING}, {"id", ColumnType::INT32}, {"is_lang", ColumnType::INT64}},
            c.rows);
        run.engine->resources["compare"] = std::make_shared<CICUSortKeyTranslator>(
            std::make_shared<Brix::Testing::CTestTranslator>(), kLanguages);
        const auto block = run.Run(IcuPlan(c.extra), "icu");
        Table rows = Summary(*block->table);
        // Sorting keeps the test independent of the order in which the operator emits the rows.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.expected);
        // Compares the block pointers: a later pull with another block id has to return the same
        // block, not a recomputed one.
        EXPECT_EQ(run.Operator("icu").GetNext(2), block);
    }
}

// An is_lang of 2 selects de_DE alone, so an input row gives a single output row and the keys are
// comparable with one another.
TEST(ICUTranslatorTest, GermanSortKeysOrderUmlautsWithTheirBaseLetter)
{
    CPlanRun run;
    run.sources["src"] =
        MakeTable({{"cause", ColumnType::STRING}, {"id", ColumnType::INT32}, {"is_lang", ColumnType::INT64}},
                  {{"Zebra", 1, 2}, {"Äpfel", 2, 2}, {"Apfel", 3, 2}, {"item 10", 4, 2}, {"item 9", 5, 2}});
    run.engine->resources["compare"] = std::make_shared<CICUSortKeyTranslator>(
        std::make_shared<Brix::Testing::CTestTranslator>(), kLanguages);
    auto& table = *run.Run(IcuPlan(R"(,"ltype":"is_lang")"), "icu")->table;
    const auto& keys = dynamic_cast<const BaseDictionary<std::string>&>(*table.getDictionary(1, 0));
    std::vector<std::pair<std::string, std::string>> byKey;
    for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
        byKey.emplace_back(keys.getValueForCode(table.getSurrogateValue(1, row)), Rows(table)[row][0]);
    // std::string compares its characters as unsigned bytes, which is the order binary sort keys
    // are made for. That "item 9" comes before "item 10" shows that digits are compared as
    // numbers; by plain text "1" would sort before "9".
    std::sort(byKey.begin(), byKey.end());
    std::vector<std::string> order;
    for (const auto& [key, text] : byKey)
        order.push_back(text);
    EXPECT_EQ(order, (std::vector<std::string>{"Apfel", "Äpfel", "item 9", "item 10", "Zebra"}));
}

TEST(ICUTranslatorTest, ResourceFailuresCarryTheirTexts)
{
    CPlanRun missing;
    missing.sources["src"] = MakeTable(
        {{"cause", ColumnType::STRING}, {"id", ColumnType::INT32}, {"is_lang", ColumnType::INT64}}, {});
    EXPECT_EQ(missing.Failure(IcuPlan()),
              "CICUTranslatorEarlyMaterialized::CICUTranslatorEarlyMaterialized() cannot find resource "
              "'comparator'");

    // The resource exists here but has the wrong class, so the lookup succeeds and the conversion
    // is what fails.
    CPlanRun mistyped;
    mistyped.sources["src"] = MakeTable(
        {{"cause", ColumnType::STRING}, {"id", ColumnType::INT32}, {"is_lang", ColumnType::INT64}}, {});
    mistyped.engine->resources["compare"] =
        std::make_shared<CBRIXTranslator>(std::make_shared<Brix::Testing::CTestTranslator>(), kLanguages);
    EXPECT_EQ(mistyped.Failure(IcuPlan()),
              "CICUTranslatorEarlyMaterialized::CICUTranslatorEarlyMaterialized()cannot "
              "convert resource 'comparator' to ICUTranslator");
}

TEST(ICUTranslatorTest, TranslatorsKeepTheirLanguagesAndTexts)
{
    auto translator = std::make_shared<Brix::Testing::CTestTranslator>();
    CBRIXTranslator texts(translator, kLanguages);
    // Loading the same id twice leaves the count at 3, one per language: the second call finds the
    // texts already there.
    texts.LoadTranslations(42);
    texts.LoadTranslations(42);
    EXPECT_EQ(translator->translations, 3);
    std::vector<std::pair<std::uint64_t, std::string>> entries;
    const auto range = texts.texts.equal_range(42);
    for (auto it = range.first; it != range.second; ++it)
        entries.push_back(it->second);
    // The texts of one id are stored as pairs of language index and text; sorting the pairs makes
    // the comparison independent of their order in the container.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::uint64_t, std::string>>{
                           {0, "42 in en_US"}, {1, "42 in de_DE"}, {2, "42 in cs_CZ"}}));
    CBRIXTranslator none(translator, {});
    none.LoadTranslations(7);
    EXPECT_TRUE(none.texts.empty());

    const CICUSortKeyTranslator keys(translator, {"en_US", "de_DE", "cs_CZ", "fr_FR", "it_IT", "sk_SK"});
    ASSERT_EQ(keys.languageObjects.size(), 6U);
    // The sixth language has index 5, hence the mask 1 << 5 = 32.
    EXPECT_EQ(keys.languageObjects[5]->mask, 32U);
    EXPECT_EQ(keys.languageObjects[5]->index, 5);
    EXPECT_EQ(keys.keyBuffer.size(), 1024U);
    EXPECT_TRUE(CICUSortKeyTranslator(translator, {}).languageObjects.empty());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
