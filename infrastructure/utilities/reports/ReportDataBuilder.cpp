/*
 * Fills the protobuf message of a report. CreateReport must run first: it makes the message that
 * columns are added to and forgets earlier nested registrations. Both column methods then share
 * AppendColumn, which writes the header and link, and hand back the column for further filling.
 * The free functions set single fields on the report passed to them.
 */
#include "infrastructure/utilities/reports/ReportDataBuilder.h"

#include <stdexcept>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Brix::Common::Reports
{

namespace
{

CReportDataBuilder::Column& AppendColumn(CReportDataBuilder::Report& report, std::int32_t type,
                                         std::int32_t columnId, const CReportColumnLink& link)
{
    auto* column = report.mutable_data()->add_columns();
    auto* header = column->mutable_header();
    header->set_type(static_cast<CReportDataBuilder::Column::Type>(type));
    header->set_column_id(columnId);
    // Creates the link even when all three options are empty, so it is present in every column.
    auto* target = header->mutable_link();
    if (link.indexColumn)
        target->set_index_column(*link.indexColumn);
    if (link.linkedReport)
        target->mutable_report_id()->set_uuid(*link.linkedReport);
    if (link.symbolDataType)
        target->set_symbol_data_type(
            static_cast<DataDefinition::Symbol::SymbolDefinition::SymbolDataType>(*link.symbolDataType));
    // The report owns the column, so the reference is good only while the report lives.
    return *column;
}

}  // namespace

std::shared_ptr<CReportDataBuilder::Report> CReportDataBuilder::CreateReport()
{
    m_report = std::make_shared<Report>();
    // The map holds raw pointers registered for the previous report, which may be destroyed once
    // its last holder lets go.
    m_nestedReports.clear();
    m_report->mutable_data();
    // UTC, read once so that date and time of day come from the same instant.
    const auto now = boost::posix_time::second_clock::universal_time();
    auto* start = m_report->mutable_time_start();
    start->set_year(now.date().year());
    start->set_month(now.date().month());
    start->set_day(now.date().day());
    start->set_hour(static_cast<int>(now.time_of_day().hours()));
    start->set_minute(static_cast<int>(now.time_of_day().minutes()));
    start->set_second(static_cast<int>(now.time_of_day().seconds()));
    // Assigning an empty or zero value still marks the field as present in the message.
    m_report->mutable_report_id()->set_uuid("");
    m_report->set_label("");
    m_report->set_time_prep(0);
    m_report->mutable_server_id()->set_uuid("");
    m_report->set_server_name("");
    return m_report;
}

CReportDataBuilder::Column& CReportDataBuilder::AddColumn(std::int32_t type, std::int32_t columnId,
                                                          const CReportColumnLink& link)
{
    return AppendColumn(*m_report, type, columnId, link);
}

CReportDataBuilder::Column& CReportDataBuilder::AddNestedColumn(std::int32_t nestedIndex, std::int32_t type,
                                                                std::int32_t columnId,
                                                                const CReportColumnLink& link)
{
    // Uses find because operator[] would insert a null report for an unknown index.
    const auto found = m_nestedReports.find(nestedIndex);
    if (found == m_nestedReports.end())
        throw std::logic_error("CReportDataBuilder: nested report not registered");
    return AppendColumn(*found->second, type, columnId, link);
}

void SetReportApplyRangeFilter(DataDefinition::Reports::Report& report)
{
    // mutable_data creates the data part if the report has none yet.
    report.mutable_data()->set_apply_range_filter(true);
}

void SetReportRequiredSorting(DataDefinition::Reports::Report& report, bool required)
{
    report.mutable_data()->set_required_sorting(required);
}

void SetReportPreparationTime(DataDefinition::Reports::Report& report, std::int64_t preparationTime)
{
    report.set_time_prep(preparationTime);
}

void SetReportVersionGuard(DataDefinition::Reports::Report& report, std::int64_t versionGuard)
{
    report.set_version_guard(versionGuard);
}

void SetReportServer(DataDefinition::Reports::Report& report, const std::string& serverUuid,
                     const std::optional<std::string>& serverName)
{
    report.mutable_server_id()->set_uuid(serverUuid);
    // Without a name the report keeps the one it has, such as the empty one from CreateReport.
    if (serverName)
        report.set_server_name(*serverName);
}

}  // namespace Brix::Common::Reports
