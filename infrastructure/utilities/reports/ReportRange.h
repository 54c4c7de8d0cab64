#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "DataDefinition/Reports/reporttemplate_proto.pb.h"

namespace Brix::Common::Reports
{

/// The rows of a result that a report template asks for, from its filters on
/// the report-range symbol (2547): an offset of rows to skip and a limit of
/// rows to return (−1 for none), counted from row 1.
class CReportRange
{
public:
    static constexpr std::int32_t kRangeSymbol = 2547;
    using Filter = DataDefinition::Filter::Filter;

    /// Throws "Reports: Report range required only one integer operand." or
    /// "Reports: Report range support only <, >, <=, >= operators." for a
    /// malformed range filter.
    explicit CReportRange(std::shared_ptr<const DataDefinition::Reports::ReportTemplate> reportTemplate);

    bool HasBounds() const { return m_upper.has_value() || m_lower.has_value(); }
    bool IsTopOnly() const { return m_offset == 0 && m_limit > 0; }
    std::int64_t GetLimit() const { return m_limit; }
    std::pair<std::int64_t, std::int64_t> GetOffsetAndLimit() const { return {m_offset, m_limit}; }
    /// The chosen (upper, lower) bound filters.
    std::pair<std::optional<Filter>, std::optional<Filter>> GetBounds() const { return {m_upper, m_lower}; }

    /// True when no row can satisfy the bounds.
    bool empty = false;

private:
    std::shared_ptr<const DataDefinition::Reports::ReportTemplate> m_template;
    std::optional<Filter> m_upper;
    std::optional<Filter> m_lower;
    bool m_oneBased = true;
    std::int64_t m_offset = 0;
    std::int64_t m_limit = -1;
};

}  // namespace Brix::Common::Reports
