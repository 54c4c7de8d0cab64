#pragma once
// A generated report as CSV: one header record with the labels of the
// columns that the rendering chooses, then one record per row.

#include <string>
#include <utility>
#include <vector>

#include "DataDefinition/Reports/reportdata_proto.pb.h"
#include "infrastructure/utilities/csv/CsvWriter.h"

namespace Brix::Common::Library
{

class CReportCsvWriter : public CCsvWriter
{
public:
    using Report = ::Brix::Common::DataDefinition::Reports::Report;
    /// A chosen column: its index among the data columns and its heading.
    using ChosenColumn = std::pair<int, std::string>;

    using CCsvWriter::CCsvWriter;

    /// Writes nothing for a report without rendering or data columns.
    void WriteReport(const Report& report, int offsetMinutes);
    /// One cell; throws std::runtime_error for a column index out of range.
    void WriteCell(const Report& report, int offsetMinutes, unsigned row, int columnIndex);
    /// (has a header, number of values of the column's kind).
    static std::pair<bool, unsigned> GetColumnRowCount(const Report& report, int columnIndex);
    /// The first data column whose header's column_id is `columnId`; -1 when none.
    static int FindColumn(const Report& report, int columnId);
    /// The labelled columns of the table, else of the chart's x and y series.
    static std::vector<ChosenColumn> CollectColumns(const Report& report);
};

}  // namespace Brix::Common::Library
