#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "DataDefinition/Reports/reporttemplate_proto.pb.h"

namespace Brix::Common::Reports
{

/// Builds the template part of a report-generation request: the query usage
/// definition, the symbols wanted, filters and sort orders. Only the fields
/// set here are written; everything else keeps its schema default. Used by
/// one thread while it builds; Create must run first.
class CReportTemplateCreator
{
public:
    using ReportTemplate = DataDefinition::Reports::ReportTemplate;
    using UsedSymbol = ReportTemplate::Data::UsedSymbol;

    /// A UTC date and time: year, month, day, hour, minute, second.
    struct DateTime
    {
        std::int32_t year, month, day, hour, minute, second;
    };
    /// A string-resource identifier.
    struct ResourceId
    {
        std::int64_t value;
    };
    /// A UUID in text form.
    struct UuidText
    {
        std::string text;
    };
    using FilterValue = std::variant<bool, std::int64_t, double, ResourceId, std::string, DateTime, UuidText>;

    /// Units: 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second.
    struct RelativeTimeSpec
    {
        std::int32_t durationTo;
        std::int32_t durationFrom;  ///< −1: none given
        std::int32_t unit;
    };
    struct SortSpec
    {
        std::int32_t symbolId;
        std::optional<bool> ascending;
    };
    /// (number of units, the schema's time unit)
    using IntervalPair = std::pair<std::int32_t, std::int32_t>;

    /// A new template for the query usage definition; templates handed out
    /// before stay as they were.
    std::shared_ptr<ReportTemplate> Create(std::int32_t queryUsageDefinitionId,
                                           const std::string& consolePath);
    std::shared_ptr<ReportTemplate> GetReportTemplate() const { return m_template; }

    UsedSymbol& AddUsedSymbol(std::int32_t columnId, std::int32_t symbolId);
    void AddUsedSymbols(const std::vector<std::int32_t>& symbolIds);
    void AddUsedSymbolPairs(const std::vector<std::pair<std::int32_t, std::int32_t>>& columnAndSymbolIds);
    void AddUsedSymbolWithInterval(
        std::int32_t columnId, std::int32_t symbolId,
        DataDefinition::Reports::Report::AggregationParameters::TimeInterval interval);
    void AddUsedSymbolWithIntervalList(std::int32_t columnId, std::int32_t symbolId,
                                       const std::vector<IntervalPair>& intervals);

    void AddFilter(const std::vector<FilterValue>& values, std::int32_t symbolId, std::int32_t op);
    void AddFilterWithoutOperand(std::int32_t symbolId, std::int32_t op);
    void AddRelativeTimeFilter(const RelativeTimeSpec& spec, std::int32_t symbolId, bool round);
    void AddSortings(const std::vector<SortSpec>& sortings);

private:
    std::shared_ptr<ReportTemplate> m_template;
};

}  // namespace Brix::Common::Reports
