/*
 * Indexes the requested columns of a report once, at construction, so that a later lookup is a
 * single map search. Both constructors end in the one that takes a report. Lookups return
 * references into that report, so it has to outlive the fetcher and keep its columns in place.
 */
#include "infrastructure/utilities/reports/ReportDataFetcher.h"

#include <algorithm>
#include <stdexcept>

#include "messages/catalogue/Reports.h"

namespace Brix::Common::Reports
{

CReportDataFetcher::CReportDataFetcher(
    const std::shared_ptr<Message::Reports::CGenerateReportResponse>& response,
    std::vector<std::int32_t> requestedColumns)
    : CReportDataFetcher(std::as_const(*response).GetReport(), std::move(requestedColumns))
{
}

CReportDataFetcher::CReportDataFetcher(const DataDefinition::Reports::Report& report,
                                       std::vector<std::int32_t> requestedColumns)
    : m_requestedColumns(std::move(requestedColumns))
{
    for (const auto& column : report.data().columns())
    {
        if (!column.has_header() || !column.header().has_column_id())
            continue;
        const auto id = column.header().column_id();
        // A repeated identifier overwrites the earlier entry, so the last column wins. Columns
        // that were not requested are dropped here and later fail like missing ones.
        if (std::find(m_requestedColumns.begin(), m_requestedColumns.end(), id) != m_requestedColumns.end())
            m_columns[id] = &column;
    }
}

const CReportDataFetcher::Column& CReportDataFetcher::GetColumn(std::int32_t columnId) const
{
    const auto found = m_columns.find(columnId);
    if (found == m_columns.end())
        throw std::runtime_error("CReportDataFetcher: GetColumn cannot find the requested column in report");
    return *found->second;
}

}  // namespace Brix::Common::Reports
