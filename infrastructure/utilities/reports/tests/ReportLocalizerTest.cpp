/*
 * Runs CReportLocalizer on messages built by hand and checks the texts, the types and the number
 * of translator calls. The fixture's translator knows five resources, and the tests use
 * identifiers outside that table to provoke error texts. Call counts matter as much as texts,
 * because they show that columns of one report share translations and that nested reports fetch
 * the names again.
 */
#include "infrastructure/utilities/reports/ReportLocalizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/utilities/reports/tests/TableTranslator.h"

namespace Brix::Common::Reports
{
namespace
{

using Column = DataDefinition::Reports::Report::Data::Column;
using DataDefinition::Common::Label;
using testing::ElementsAre;

class ReportLocalizerTest : public testing::Test
{
protected:
    std::shared_ptr<Testing::CTableTranslator> m_translator = std::make_shared<Testing::CTableTranslator>(
        std::map<std::uint64_t, std::string>{{CReportLocalizer::kProductNameId, "Product"},
                                             {CReportLocalizer::kServerNameId, "Server"},
                                             {7, "seven"},
                                             {9, "nine on {servername}"},
                                             {1042, "Hello"}});
    // Members are initialised in declaration order, so the translator has to stay declared above
    // the localizer that receives it.
    CReportLocalizer m_localizer{m_translator, false};
};

TEST_F(ReportLocalizerTest, LabelsBecomeLiterals)
{
    Label literal;
    // This label has neither text nor resource identifier, so only the early return for literals
    // keeps the call from throwing.
    literal.set_type(Label::STR_LITERAL);
    m_localizer.LocalizeLabel(literal, "en_US");
    EXPECT_FALSE(literal.has_literal());

    Label missing;
    EXPECT_THAT(
        [&] { m_localizer.LocalizeLabel(missing, "en_US"); },
        testing::ThrowsMessage<std::runtime_error>("CReportLocalizer::LocalizeLabel : Missinge resource id"));

    Label unknown;
    // The table has no entry for 255, which is ff in hexadecimal.
    unknown.set_res_id(255);
    m_localizer.LocalizeLabel(unknown, "en_US");
    EXPECT_EQ(unknown.literal(), "<translation-error-0xff>");
    EXPECT_EQ(unknown.type(), Label::STR_LITERAL);
    // The identifier survives; only text and type change.
    EXPECT_EQ(unknown.res_id(), 255);
}

TEST_F(ReportLocalizerTest, ColumnsBecomeTextColumns)
{
    DataDefinition::Reports::Report report;
    auto* resources = report.mutable_data()->add_columns();
    resources->mutable_header()->set_type(Column::COL_RES_ID);
    // The repeated 7 exercises the cache, and the unknown 11 must come out as 0xb in the error
    // text.
    for (const std::int64_t id : {7, 7, 9, 11})
        resources->add_val_res_id(id);
    // Pointers to earlier columns stay valid while more are added, because protobuf holds repeated
    // messages by pointer.
    auto* parametrised = report.mutable_data()->add_columns();
    parametrised->mutable_header()->set_type(Column::COL_RES_ID_PARAMETERISED);
    // The last two lack the marks. Each must become an error text in its own row without stopping
    // the rest.
    for (const auto* text : {"MMMM12;#9;3Z", "abc", ""})
        parametrised->add_val_string(text);
    auto* intervals = report.mutable_data()->add_columns();
    intervals->mutable_header()->set_type(Column::COL_INTERVAL_LIST);
    intervals->add_val_string("holvard(1042)");
    auto* numbers = report.mutable_data()->add_columns();
    numbers->mutable_header()->set_type(Column::COL_INT64);
    numbers->add_val_string("untouched");
    report.mutable_rendering()->mutable_table()->add_columns()->mutable_label()->set_res_id(7);

    m_localizer.LocalizeReport(report, "en_US");

    // Resource 9 keeps its placeholder here, since the names are filled in only on the path for
    // parametrised texts.
    EXPECT_THAT(resources->val_string(),
                ElementsAre("seven", "seven", "nine on {servername}", "<translation-error-0xb>"));
    EXPECT_EQ(resources->val_res_id_size(), 4);
    EXPECT_EQ(resources->header().type(), Column::COL_STRING);
    // The type 4 column cached resource 9 as translated: the reference reuses it.
    EXPECT_THAT(parametrised->val_string(),
                ElementsAre("12(s:nine on {servername},i:3)",
                            "<translation-error>Invalid parameterized string format</translation-error>",
                            "<translation-error>Invalid parameterized string format</translation-error>"));
    EXPECT_EQ(m_translator->translations[9], 1);
    // The failed attempt is counted too.
    EXPECT_EQ(m_translator->translations[11], 1);
    // The prefix sends this text to TranslateHolvardStyleString, which is not given the report's
    // cache.
    EXPECT_THAT(intervals->val_string(), ElementsAre("Hello"));
    EXPECT_EQ(intervals->header().type(), Column::COL_STRING);
    // COL_INT64 is not a converted type, so the loop moves on before the step that sets
    // COL_STRING.
    EXPECT_EQ(numbers->header().type(), Column::COL_INT64);
    EXPECT_EQ(report.rendering().table().columns(0).label().literal(), "seven");
}

TEST_F(ReportLocalizerTest, NestedReportsEachTranslateTheNames)
{
    DataDefinition::Reports::Report report;
    report.add_nested_report();
    report.add_nested_report();
    m_localizer.LocalizeReport(report, "en_US");
    // One call comes from the outer report and one from each of the two nested ones. None has
    // columns, so the names are fetched whether or not a text needs them.
    EXPECT_EQ(m_translator->translations[CReportLocalizer::kProductNameId], 3);
    EXPECT_EQ(m_translator->translations[CReportLocalizer::kServerNameId], 3);
}

}  // namespace
}  // namespace Brix::Common::Reports
