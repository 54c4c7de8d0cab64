/*
 * Checks how a report template's range filters become an offset and a limit, which filter is kept
 * as a bound, and which filters are refused. MakeTemplate turns a list of operator and value pairs
 * into a template, and the tests build a CReportRange from it and compare what it reports.
 * Positions in the range start at 1, so a lower bound of 11 means an offset of 10. A limit of -1
 * goes with a range that has no upper bound, and also with bounds that cross.
 */
#include "infrastructure/utilities/reports/ReportRange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Brix::Common::Reports
{
namespace
{

using Op = DataDefinition::Filter::FilterDefinition;

struct Bound
{
    Op::Operators op;
    std::int64_t value;
};

std::shared_ptr<DataDefinition::Reports::ReportTemplate> MakeTemplate(std::initializer_list<Bound> bounds)
{
    auto reportTemplate = std::make_shared<DataDefinition::Reports::ReportTemplate>();
    // This filter stands at index 0 of the template, so the bounds start at index 1. It has
    // OP_EQUAL and no operand, which a range filter may not have, so the tests also expect filters
    // of another symbol to be passed over.
    auto* other = reportTemplate->mutable_data()->add_filter();
    other->set_symbol_id(7);
    other->set_used_operator(Op::OP_EQUAL);
    for (const auto& bound : bounds)
    {
        auto* filter = reportTemplate->mutable_data()->add_filter();
        filter->set_symbol_id(CReportRange::kRangeSymbol);
        filter->set_used_operator(bound.op);
        filter->mutable_operand()->add_val_int(bound.value);
    }
    return reportTemplate;
}

TEST(ReportRangeTest, BoundsGiveOffsetAndLimit)
{
    const struct
    {
        const char* name;
        // The arrays behind these lists live as long as `cases`, because the language extends them
        // like a temporary bound to a reference. A list copied out of here would not keep its
        // array alive.
        std::initializer_list<Bound> bounds;
        std::int64_t offset;
        std::int64_t limit;
        bool empty;
        // Expected for an upper bound without a lower one, unless the range is empty: "<=10" is
        // top only, "<=0" is not.
        bool topOnly;
    } cases[] = {
        {">=11 <=20", {{Op::OP_GREATER_OR_EQUAL, 11}, {Op::OP_LESS_OR_EQUAL, 20}}, 10, 10, false, false},
        {"<=10", {{Op::OP_LESS_OR_EQUAL, 10}}, 0, 10, false, true},
        {">5", {{Op::OP_GREATER, 5}}, 5, -1, false, false},
        {"<5 <=5", {{Op::OP_LESS, 5}, {Op::OP_LESS_OR_EQUAL, 5}}, 0, 4, false, true},
        {"<=5 <5", {{Op::OP_LESS_OR_EQUAL, 5}, {Op::OP_LESS, 5}}, 0, 4, false, true},
        {">4 <5", {{Op::OP_GREATER, 4}, {Op::OP_LESS, 5}}, 0, -1, true, false},
        {">=5 <=5", {{Op::OP_GREATER_OR_EQUAL, 5}, {Op::OP_LESS_OR_EQUAL, 5}}, 4, 1, false, false},
        {">5 <5", {{Op::OP_GREATER, 5}, {Op::OP_LESS, 5}}, 0, -1, true, false},
        {"<=0", {{Op::OP_LESS_OR_EQUAL, 0}}, 0, 0, true, false},
        {">=-3", {{Op::OP_GREATER_OR_EQUAL, -3}}, 0, -1, false, false},
        {">2 >=3 <9 <8",
         {{Op::OP_GREATER, 2}, {Op::OP_GREATER_OR_EQUAL, 3}, {Op::OP_LESS, 9}, {Op::OP_LESS, 8}},
         2,
         5,
         false,
         false},
        {"none", {}, 0, -1, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CReportRange range(MakeTemplate(c.bounds));
        EXPECT_EQ(range.GetOffsetAndLimit(), std::make_pair(c.offset, c.limit));
        EXPECT_EQ(range.empty, c.empty);
        EXPECT_EQ(range.IsTopOnly(), c.topOnly);
        // Bounds count as present even when they leave nothing to show, as with ">4 <5".
        EXPECT_EQ(range.HasBounds(), c.bounds.size() != 0);
    }
}

// The table above checks the numbers, this test the filter that was kept: the upper bound is
// `first`, and `second` has no value because no lower bound was given.
TEST(ReportRangeTest, StrictUpperBoundWinsAnEqualValue)
{
    const CReportRange range(MakeTemplate({{Op::OP_LESS_OR_EQUAL, 5}, {Op::OP_LESS, 5}}));
    EXPECT_EQ(range.GetBounds().first->used_operator(), Op::OP_LESS);
    EXPECT_FALSE(range.GetBounds().second.has_value());
}

TEST(ReportRangeTest, MalformedRangeFiltersAreRefused)
{
    EXPECT_THAT(
        [] {
            CReportRange range(MakeTemplate({{Op::OP_EQUAL, 5}}));
        },
        testing::ThrowsMessage<std::runtime_error>(
            "Reports: Report range support only <, >, <=, >= operators."));
    auto twoIntegers = MakeTemplate({{Op::OP_LESS, 5}});
    // Index 1 is the first bound, after the unrelated filter. Its operand now holds 5 and 6.
    twoIntegers->mutable_data()->mutable_filter(1)->mutable_operand()->add_val_int(6);
    EXPECT_THAT([&] { CReportRange range(twoIntegers); },
                testing::ThrowsMessage<std::runtime_error>(
                    "Reports: Report range required only one integer operand."));
}

}  // namespace
}  // namespace Brix::Common::Reports
