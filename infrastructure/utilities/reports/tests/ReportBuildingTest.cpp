/*
 * Checks the helpers that build and index reports against real protobuf messages, without a
 * translator. The template tests call the creator and then read the message it filled, looking at
 * field presence as well as values, since an unset field and one set to its default differ for a
 * reader. The data builder test goes through creation, columns and nested reports in the order the
 * builder demands. The fetcher test fills its response by hand, and the last test looks at a
 * freshly made node.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/utilities/reports/ProfilerNode.h"
#include "infrastructure/utilities/reports/ReportDataBuilder.h"
#include "infrastructure/utilities/reports/ReportDataFetcher.h"
#include "infrastructure/utilities/reports/ReportTemplateCreator.h"
#include "messages/catalogue/Reports.h"

namespace Brix::Common::Reports
{
namespace
{

using testing::ThrowsMessage;
using Column = DataDefinition::Reports::Report::Data::Column;

TEST(ReportTemplateCreatorTest, CreateStartsAnIndependentTemplate)
{
    CReportTemplateCreator creator;
    const auto first = creator.Create(5, "handler");
    // These two go to the first template. After the second Create, additions reach only the second
    // one, so the first must still count two.
    creator.AddUsedSymbols({5, 7});
    const auto second = creator.Create(6, "other");
    creator.AddUsedSymbol(1, 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(creator.GetReportTemplate(), second);
    ASSERT_EQ(first->data().used_symbol_size(), 2);
    EXPECT_EQ(first->data().used_symbol(1).column_id(), 7);
    EXPECT_EQ(first->data().used_symbol(1).symbol_id(), 7);
    // Present but empty: AddUsedSymbol creates the parameters and sets no interval in them.
    EXPECT_TRUE(first->data().used_symbol(1).has_aggregation_parameter());
    EXPECT_FALSE(first->data().used_symbol(1).aggregation_parameter().has_interval());
    EXPECT_TRUE(first->has_rendering());
    EXPECT_EQ(first->data().console_path(), "handler");
    EXPECT_EQ(second->data().query_usage_definition_id(), 6);
    // IsInitialized is true only when every required field is set, so the few fields the creator
    // writes are enough.
    EXPECT_TRUE(second->IsInitialized());
}

TEST(ReportTemplateCreatorTest, FiltersAndSortings)
{
    CReportTemplateCreator creator;
    const auto reportTemplate = creator.Create(1, "");
    // There is one value of each variant type, so each lands at index 0 of its own operand list,
    // whatever its position here.
    creator.AddFilter({std::string("text"), std::int64_t{4}, CReportTemplateCreator::ResourceId{9},
                       CReportTemplateCreator::DateTime{2024, 3, 15, 13, 45, 7},
                       CReportTemplateCreator::UuidText{"u"}, true, 0.5},
                      11, 11);
    // An empty value list still has to produce an operand, which has_operand confirms below.
    creator.AddFilter({}, 12, 0);
    // The interval ends at 0, has no start because of the −1, and uses unit 2, which is days.
    creator.AddRelativeTimeFilter({0, -1, 2}, 13, true);
    // Unit 9 lies outside the unit table, so hours are expected.
    creator.AddRelativeTimeFilter({3, 2, 9}, 14, false);
    // The first sorting gives no direction and must leave the field unset; the second gives an
    // explicit false.
    creator.AddSortings({{20, std::nullopt}, {21, false}});
    creator.AddUsedSymbolWithIntervalList(1, 2, {{3, 4}});

    const auto& data = reportTemplate->data();
    const auto& operand = data.filter(0).operand();
    EXPECT_EQ(operand.val_string(0), "text");
    EXPECT_EQ(operand.val_int(0), 4);
    EXPECT_EQ(operand.val_res_id(0), 9);
    EXPECT_EQ(operand.val_time_date(0).second(), 7);
    EXPECT_EQ(operand.val_uuid(0).uuid(), "u");
    EXPECT_TRUE(operand.val_bool(0));
    EXPECT_EQ(operand.val_double(0), 0.5);
    EXPECT_TRUE(data.filter(1).has_operand());

    const auto& rounded = data.filter(2).operand().val_time_interval(0);
    // AddRelativeTimeFilter passes OP_EQUAL, whose number in the schema is 0.
    EXPECT_EQ(data.filter(2).used_operator(), 0);
    EXPECT_EQ(rounded.durationto(), 0);
    EXPECT_FALSE(rounded.has_durationfrom());
    EXPECT_EQ(rounded.timeunit(), DataDefinition::Common::RelativeTimeInterval::TD_DAY);
    // A getter also answers for an unset field, so presence is tested together with the value to
    // prove that false was really written.
    EXPECT_TRUE(rounded.has_rounddurationfrom() && !rounded.rounddurationfrom());
    EXPECT_TRUE(rounded.has_rounddurationto() && !rounded.rounddurationto());
    EXPECT_FALSE(rounded.has_roundduration());
    const auto& plain = data.filter(3).operand().val_time_interval(0);
    EXPECT_EQ(plain.timeunit(), DataDefinition::Common::RelativeTimeInterval::TD_HOUR);
    EXPECT_EQ(plain.durationfrom(), 2);
    EXPECT_TRUE(plain.has_roundduration() && !plain.roundduration());
    EXPECT_FALSE(plain.has_rounddurationfrom());

    EXPECT_FALSE(data.sorting(0).has_ascending());
    EXPECT_FALSE(data.sorting(1).ascending());
    EXPECT_EQ(data.used_symbol(0).aggregation_parameter().interval_list(0).num_time_unit(), 3);
}

TEST(ReportDataBuilderTest, EmptyReportPassesTheRequiredFieldCheck)
{
    CReportDataBuilder builder;
    const auto report = builder.CreateReport();
    EXPECT_TRUE(report->IsInitialized()) << report->InitializationErrorString();
    EXPECT_EQ(report->label(), "");
    EXPECT_EQ(report->time_prep(), 0);
    EXPECT_GE(report->time_start().year(), 2024);

    // An empty link description still yields a link in the header, but one without an index
    // column.
    auto& column = builder.AddColumn(Column::COL_STRING, 801, {});
    EXPECT_TRUE(column.header().has_link());
    EXPECT_FALSE(column.header().link().has_index_column());
    // The identifier 801 is used again on purpose: the builder appends a second column instead of
    // replacing the first.
    builder.AddColumn(Column::COL_INT64, 801, {3, "r", std::nullopt});
    ASSERT_EQ(report->data().columns_size(), 2);
    EXPECT_EQ(report->data().columns(1).header().link().report_id().uuid(), "r");

    // Number 0 is unknown until RegisterNestedReport ties it to a message. The same call succeeds
    // afterwards and adds its column to that nested report.
    EXPECT_THROW(builder.AddNestedColumn(0, Column::COL_STRING, 1, {}), std::logic_error);
    builder.RegisterNestedReport(0, report->add_nested_report());
    builder.AddNestedColumn(0, Column::COL_STRING, 1, {});
    EXPECT_EQ(report->nested_report(0).data().columns_size(), 1);

    // Both functions work on the message directly and need no builder.
    SetReportServer(*report, "s", "name");
    SetReportApplyRangeFilter(*report);
    EXPECT_EQ(report->server_name(), "name");
    EXPECT_TRUE(report->data().apply_range_filter());
}

TEST(ReportDataFetcherTest, OnlyRequestedColumnsAreFound)
{
    auto response = std::make_shared<Message::Reports::CGenerateReportResponse>();
    auto& report = response->GetReport();
    // Each text is the column count at that moment, so the two columns 801 hold "1" and "2" and
    // column 802 holds "3".
    for (const std::int32_t id : {801, 801, 802})
    {
        auto* column = report.mutable_data()->add_columns();
        column->mutable_header()->set_column_id(id);
        column->add_val_string(std::to_string(report.data().columns_size()));
    }
    report.mutable_data()->add_columns();  // no header: skipped
    // Column 803 is requested but missing, and 802 is present but not requested. Both must fail
    // with the same message.
    const CReportDataFetcher fetcher(response, {801, 803});
    EXPECT_EQ(fetcher.GetColumn(801).val_string(0), "2") << "the last column of an identifier wins";
    for (const std::int32_t id : {802, 803})
        EXPECT_THAT([&] { fetcher.GetColumn(id); },
                    ThrowsMessage<std::runtime_error>(
                        "CReportDataFetcher: GetColumn cannot find the requested column "
                        "in report"));
}

TEST(ProfilerNodeTest, RootStartsEmptyAndPointsAtItself)
{
    const CProfilerNode root;
    EXPECT_TRUE(root.GetChildren().empty());
    // The comparison is by address: the current node has to be the root itself, not an equal copy.
    EXPECT_EQ(&root.GetCurrent(), &root);
}

}  // namespace
}  // namespace Brix::Common::Reports
