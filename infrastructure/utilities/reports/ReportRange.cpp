/*
 * Reduces a template's filters on the range symbol to at most one lower and one upper bound, then
 * to an offset and a limit. All of this happens in the constructor, in a fixed order: check the
 * filters, pick the bounds, detect contradictions, compute the numbers. When the bounds contradict
 * each other, offset and limit keep their defaults of 0 and −1, so callers need to test empty
 * first.
 */
#include "infrastructure/utilities/reports/ReportRange.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace Brix::Common::Reports
{

namespace
{

using Op = DataDefinition::Filter::FilterDefinition;

std::int64_t Value(const DataDefinition::Filter::Filter& filter)
{
    return filter.operand().val_int(0);
}

}  // namespace

CReportRange::CReportRange(std::shared_ptr<const DataDefinition::Reports::ReportTemplate> reportTemplate)
    : m_template(std::move(reportTemplate))
{
    std::vector<const Filter*> filters;
    for (const auto& filter : m_template->data().filter())
        if (filter.symbol_id() == kRangeSymbol)
            filters.push_back(&filter);
    // Every range filter is checked before any is used, since Value reads operand 0 without
    // looking whether it exists.
    for (const auto* filter : filters)
    {
        if (filter->operand().val_int_size() != 1)
            throw std::runtime_error("Reports: Report range required only one integer operand.");
        const auto op = filter->used_operator();
        if (op != Op::OP_GREATER && op != Op::OP_GREATER_OR_EQUAL && op != Op::OP_LESS &&
            op != Op::OP_LESS_OR_EQUAL)
            throw std::runtime_error("Reports: Report range support only <, >, <=, >= operators.");
    }
    // The tightest bound on each side wins; of equal values the strict one.
    for (const auto* filter : filters)
    {
        const auto op = filter->used_operator();
        const auto value = Value(*filter);
        if (op == Op::OP_LESS || op == Op::OP_LESS_OR_EQUAL)
        {
            if (!m_upper || value < Value(*m_upper) || (value == Value(*m_upper) && op == Op::OP_LESS))
                m_upper = *filter;
        }
        else if (!m_lower || value > Value(*m_lower) || (value == Value(*m_lower) && op == Op::OP_GREATER))
            m_lower = *filter;
    }
    if (m_upper && m_lower)
    {
        const auto u = Value(*m_upper);
        const auto l = Value(*m_lower);
        const auto upperOp = m_upper->used_operator();
        const auto lowerOp = m_lower->used_operator();
        // Equal bounds leave a row only if both are inclusive, and > 5 with < 6 has no whole
        // number between.
        empty = u < l ||
                (u == l && !(upperOp == Op::OP_LESS_OR_EQUAL && lowerOp == Op::OP_GREATER_OR_EQUAL)) ||
                (u == l + 1 && upperOp == Op::OP_LESS && lowerOp == Op::OP_GREATER);
    }
    if (!empty)
    {
        // With > 10 and <= 20 the offset is 10 − 1 + 1 = 10 and the limit is 20 − 1 − 10 + 1 = 10,
        // which means rows 11 to 20.
        if (m_lower)
            m_offset = std::max<std::int64_t>(0, Value(*m_lower) - (m_oneBased ? 1 : 0) +
                                                     (m_lower->used_operator() == Op::OP_GREATER ? 1 : 0));
        if (m_upper)
            m_limit =
                std::max<std::int64_t>(0, Value(*m_upper) - 1 - m_offset +
                                              (m_upper->used_operator() == Op::OP_LESS_OR_EQUAL ? 1 : 0));
    }
    // An upper bound alone can exclude every row: < 1 gives 1 − 1 − 0 = 0.
    if (m_limit == 0)
        empty = true;
}

}  // namespace Brix::Common::Reports
