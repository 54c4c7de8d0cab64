#pragma once

#include <vector>

#include "database/tags/expressions/Expressions.h"

namespace Brix::Common::DataDefinition::Filter
{
class Filter;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The expression of one report filter on a tag symbol, from its operator
/// and its string values; never null. Throws std::runtime_error for a filter
/// without string value and for operators that tags do not answer.
ExpressionPtr ConvertFilterToExpression(const Brix::Common::DataDefinition::Filter::Filter& filter);

/// A conjunction of the converted filters, in the order of the list; no
/// filter gives an empty conjunction.
ExpressionPtr BuildTagFilterExpression(
    const std::vector<const Brix::Common::DataDefinition::Filter::Filter*>& filters);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
