#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DataDefinition/Reports/reportdata_proto.pb.h"

namespace Brix::Common::Reports
{

/// The link a report element keeps for its column.
struct CReportColumnLink
{
    std::optional<std::int32_t> indexColumn;
    std::optional<std::string> linkedReport;  ///< UUID text
    std::optional<std::int32_t> symbolDataType;
};

/// Writes the report message of one report fetch: its header and its
/// columns, in the main report or in nested reports registered by index.
class CReportDataBuilder
{
public:
    using Report = DataDefinition::Reports::Report;
    using Column = Report::Data::Column;

    /// A new report with every required header field set (the start time is
    /// now, to the second); earlier reports stay with their holders.
    std::shared_ptr<Report> CreateReport();
    std::shared_ptr<Report> GetReport() const { return m_report; }

    /// Registers a nested report of the main report under `index`.
    void RegisterNestedReport(std::int32_t index, Report* nested) { m_nestedReports[index] = nested; }

    Column& AddColumn(std::int32_t type, std::int32_t columnId, const CReportColumnLink& link);
    /// Throws std::logic_error "CReportDataBuilder: nested report not
    /// registered" for an index that was never registered.
    Column& AddNestedColumn(std::int32_t nestedIndex, std::int32_t type, std::int32_t columnId,
                            const CReportColumnLink& link);

private:
    std::shared_ptr<Report> m_report;
    std::map<std::int32_t, Report*> m_nestedReports;
};

void SetReportApplyRangeFilter(DataDefinition::Reports::Report& report);
void SetReportRequiredSorting(DataDefinition::Reports::Report& report, bool required);
void SetReportPreparationTime(DataDefinition::Reports::Report& report, std::int64_t preparationTime);
void SetReportVersionGuard(DataDefinition::Reports::Report& report, std::int64_t versionGuard);
void SetReportServer(DataDefinition::Reports::Report& report, const std::string& serverUuid,
                     const std::optional<std::string>& serverName = std::nullopt);

}  // namespace Brix::Common::Reports
