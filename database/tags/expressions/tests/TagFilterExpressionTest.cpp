/*
 * Checks how report filters on tags become expression trees, comparing trees by their text form
 * and failures by their exact message. MakeFilter builds the filters, a table covers the operators
 * one by one, and the last test joins several filters into one conjunction.
 */
#include "database/tags/expressions/TagFilterExpression.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Filter/filter_proto.pb.h"
#include "database/tags/expressions/tests/ExpressionText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::DataDefinition::Filter::Filter;
using Brix::Common::DataDefinition::Filter::FilterDefinition;

// mutable_operand() creates the operand even when there are no values, so an empty list gives a
// filter with an operand but no string in it. The filter with no operand at all has a test of its
// own.
Filter MakeFilter(FilterDefinition::Operators op, const std::vector<std::string>& values)
{
    Filter filter;
    filter.set_symbol_id(1);
    filter.set_used_operator(op);
    auto* operand = filter.mutable_operand();
    for (const std::string& value : values)
    {
        operand->add_val_string(value);
    }
    return filter;
}

// One table row: an empty error text means that the conversion must succeed and give the tree.
struct FilterCase
{
    FilterDefinition::Operators op;
    std::vector<std::string> values;
    std::string tree;   // when the conversion succeeds
    std::string error;  // otherwise
};

TEST(TagFilterExpressionTest, ConvertsEachOperator)
{
    using F = FilterDefinition;
    // Only OP_EQUAL parses its value as an expression, and it uses just the first value. The other
    // supported operators take each value as a literal tag name, so "b AND c" under OP_IN_EXACT is
    // one name. The missing value is reported before the unsupported operator, as the
    // OP_HAS_SUBSTRING row without values shows.
    const std::vector<FilterCase> cases = {
        {F::OP_EQUAL, {"web"}, "'web'", ""},
        {F::OP_EQUAL, {"web AND NOT test"}, "AND('web', NOT('test'))", ""},
        {F::OP_EQUAL, {"a", "b"}, "'a'", ""},
        // A text that does not parse is one tag name, blanks and all.
        {F::OP_EQUAL, {"(a OR b) AND c"}, "'(a OR b) AND c'", ""},
        {F::OP_EQUAL, {"  "}, "'  '", ""},
        {F::OP_NOT_EQUAL, {"a OR b"}, "NOT('a OR b')", ""},
        {F::OP_IN_EXACT, {"a", "b AND c"}, "OR('a', 'b AND c')", ""},
        {F::OP_NOT_IN, {"a", "b"}, "NOT(OR('a', 'b'))", ""},
        {F::OP_EQUAL, {}, "", "Cannot find string operand"},
        {F::OP_HAS_SUBSTRING, {}, "", "Cannot find string operand"},
        {F::OP_HAS_SUBSTRING, {"a"}, "", "Operator OP_HAS_SUBSTRING is not implemented yet!"},
        {F::OP_HAS_PREFIX, {"a"}, "", "Operator OP_HAS_PREFIX is not implemented yet!"},
        {F::OP_HAS_POSTFIX, {"a"}, "", "Operator OP_HAS_POSTFIX is not implemented yet!"},
        {F::OP_GREATER, {"a"}, "", "Unknown filter"},
        {F::OP_HAS_MASK, {"a"}, "", "Unknown filter"},
        {F::OP_IN_STRING_MASK, {"a"}, "", "Unknown filter"},
        {F::OP_IS_NOT_EMPTY, {"a"}, "", "Unknown filter"},
    };
    for (const FilterCase& c : cases)
    {
        const Filter filter = MakeFilter(c.op, c.values);
        // Adds the operator's name to the failure messages of this round, since all rows share the
        // same assertions.
        SCOPED_TRACE(FilterDefinition::Operators_Name(c.op));
        if (c.error.empty())
        {
            EXPECT_EQ(ExpressionText::Of(ConvertFilterToExpression(filter)), c.tree);
        }
        else
        {
            // ThrowsMessage with a plain string compares the whole message, so a changed wording
            // fails here too.
            EXPECT_THAT([&] { ConvertFilterToExpression(filter); },
                        ::testing::ThrowsMessage<std::runtime_error>(c.error));
        }
    }
}

TEST(TagFilterExpressionTest, AFilterWithoutOperandHasNoStringValue)
{
    // The operand is never touched, unlike in MakeFilter, so the message field stays unset; the
    // error must be the same as for an operand without strings.
    Filter filter;
    filter.set_used_operator(FilterDefinition::OP_IN_EXACT);
    EXPECT_THAT([&] { ConvertFilterToExpression(filter); },
                ::testing::ThrowsMessage<std::runtime_error>("Cannot find string operand"));
}

TEST(TagFilterExpressionTest, BuildsOneConjunctionOfTheFiltersInOrder)
{
    // No filter still gives an expression and not null, so callers can visit the result without a
    // check.
    EXPECT_EQ(ExpressionText::Of(BuildTagFilterExpression({})), "AND()");

    const Filter first = MakeFilter(FilterDefinition::OP_IN_EXACT, {"a", "b"});
    const Filter second = MakeFilter(FilterDefinition::OP_EQUAL, {"c OR d"});
    EXPECT_EQ(ExpressionText::Of(BuildTagFilterExpression({&first, &second})),
              "AND(OR('a', 'b'), OR('c', 'd'))");
    // A single filter keeps its conjunction around it; the tree is not reduced to the filter's own
    // expression.
    EXPECT_EQ(ExpressionText::Of(BuildTagFilterExpression({&second})), "AND(OR('c', 'd'))");

    // The first filter converts and the second does not: the error must come through instead of a
    // conjunction of the filters that worked.
    const Filter broken = MakeFilter(FilterDefinition::OP_REGEX, {"x"});
    EXPECT_THAT(
        [&] {
            BuildTagFilterExpression({&first, &broken});
        },
        ::testing::ThrowsMessage<std::runtime_error>("Unknown filter"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
