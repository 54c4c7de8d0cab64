/*
 * Gives access to report cells by column key instead of by position. BySymbol builds the index
 * once, and the two readers then use it to find a column in the report's data. The view keeps only
 * a pointer to that data, so the report must outlive it.
 */
#include "groups/static/ReportResult.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace Brix::StaticGroups::Server
{

CReportResultView CReportResultView::BySymbol(const Brix::Common::DataDefinition::Reports::Report& report)
{
    CReportResultView view;
    view.data = &report.data();
    for (int index = 0; index < report.data().columns_size(); ++index)
    {
        const auto& header = report.data().columns(index).header();
        // emplace keeps the first column for a key; a later one with the same key cannot be
        // reached through the view.
        view.columns.emplace(header.has_symbol_id() ? header.symbol_id() : header.column_id(), index);
    }
    return view;
}

std::size_t GetReportRowCount(const CReportResultView& view)
{
    if (view.columns.empty())
    {
        throw std::runtime_error("No columns in report");
    }
    // Values are kept by type, so a column's rows are in its longest list.
    const auto& column = view.data->columns(view.columns.begin()->second);
    return static_cast<std::size_t>(std::max(
        {column.val_bool_size(), column.val_int_size(), column.val_double_size(), column.val_string_size(),
         column.val_res_id_size(), column.val_time_date_size(), column.val_uuid_size()}));
}

std::string GetReportStringValue(const CReportResultView& view, std::int32_t columnKey, std::size_t row)
{
    const auto found = view.columns.find(columnKey);
    if (found == view.columns.end())
    {
        throw std::runtime_error(fmt::format("Cannot find the columnd id {}", columnKey));
    }
    const auto& column = view.data->columns(found->second);
    // Strings are tried first, then uuids. For a column with no strings and 4 uuids, row 2 gives
    // the third uuid and row 4 throws.
    if (row < static_cast<std::size_t>(column.val_string_size()))
    {
        return column.val_string(static_cast<int>(row));
    }
    if (row < static_cast<std::size_t>(column.val_uuid_size()))
    {
        return column.val_uuid(static_cast<int>(row)).uuid();
    }
    throw std::runtime_error("Not a string field");
}

}  // namespace Brix::StaticGroups::Server
