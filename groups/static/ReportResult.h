#pragma once
// Reading the result of a generated report by column key and row.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "DataDefinition/Reports/reportdata_proto.pb.h"

namespace Brix::StaticGroups::Server
{

/// A view of one report result: its data and, per column key (callers use
/// the symbol of each column), the column's position in the data, ordered by
/// key.
struct CReportResultView
{
    const Brix::Common::DataDefinition::Reports::Report::Data* data = nullptr;
    std::map<std::int32_t, int> columns;

    /// Indexes the columns of `report` by the symbol of their header (the
    /// column id where the header names no symbol).
    static CReportResultView BySymbol(const Brix::Common::DataDefinition::Reports::Report& report);
};

/// The number of rows: the longest value list of the column with the lowest
/// key. Throws "No columns in report" for an empty map.
std::size_t GetReportRowCount(const CReportResultView& view);

/// The text in a cell: the string value, else the uuid text of the row.
/// Throws "Cannot find the columnd id {key}" for an unknown key and "Not a
/// string field" when the column holds neither in that row.
std::string GetReportStringValue(const CReportResultView& view, std::int32_t columnKey, std::size_t row);

}  // namespace Brix::StaticGroups::Server
