/*
 * Translates filter messages into one expression tree. Each filter becomes a subtree chosen by its
 * operator, and the subtrees are joined by a conjunction, so an object must satisfy them all. A
 * filter that cannot be translated throws, which abandons the whole build.
 */
#include "database/tags/expressions/TagFilterExpression.h"

#include <stdexcept>
#include <string>

#include "DataDefinition/Filter/filter_proto.pb.h"
#include "database/tags/expressions/TagExpressionParser.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Brix::Common::DataDefinition::Filter::Filter;
using Operators = Brix::Common::DataDefinition::Filter::FilterDefinition;

ExpressionPtr ConvertFilterToExpression(const Filter& filter)
{
    // Checked ahead of the switch because the cases call names.front().
    const auto& values = filter.operand().val_string();
    if (values.empty())
    {
        throw std::runtime_error("Cannot find string operand");
    }
    const std::vector<std::string> names(values.begin(), values.end());
    switch (filter.used_operator())
    {
        case Operators::OP_EQUAL:
        {
            // The value may be an expression text; one that does not parse is a tag name.
            ExpressionPtr parsed = ParseTagExpression(names.front());
            // "red car" parses to null and is then looked up as one tag name, spaces included.
            return parsed ? parsed : MakeName(names.front());
        }
        case Operators::OP_NOT_EQUAL:
            // Unlike OP_EQUAL, the text is not parsed: "a OR b" is negated as a single name.
            return MakeNegation(MakeName(names.front()));
        case Operators::OP_HAS_SUBSTRING:
            throw std::runtime_error("Operator OP_HAS_SUBSTRING is not implemented yet!");
        case Operators::OP_HAS_PREFIX:
            throw std::runtime_error("Operator OP_HAS_PREFIX is not implemented yet!");
        case Operators::OP_HAS_POSTFIX:
            throw std::runtime_error("Operator OP_HAS_POSTFIX is not implemented yet!");
        case Operators::OP_IN_EXACT:
            return MakeDisjunctionOfNames(names);
        case Operators::OP_NOT_IN:
            // For a and b this is NOT (a OR b), the objects with neither tag.
            return MakeNegation(MakeDisjunctionOfNames(names));
        default:
            throw std::runtime_error("Unknown filter");
    }
}

// The pointers must not be null. An empty list gives a conjunction without operands, which selects
// nothing rather than everything.
ExpressionPtr BuildTagFilterExpression(const std::vector<const Filter*>& filters)
{
    std::vector<ExpressionPtr> operands;
    operands.reserve(filters.size());
    for (const Filter* filter : filters)
    {
        operands.push_back(ConvertFilterToExpression(*filter));
    }
    return MakeConjunction(std::move(operands));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
