/*
 * Turns a report message into CSV records through the base writer. The rendering part decides
 * which columns appear and under which labels, while the data part holds the values, and column
 * ids link the two. WriteReport resolves the ids to indexes once, writes the labels, then walks
 * the rows and lets WriteCell fetch each value. A column's header type selects the one repeated
 * field that its values are read from, both when counting rows and when writing cells.
 */
#include "infrastructure/utilities/csv/ReportCsvWriter.h"

#include <algorithm>
#include <stdexcept>

namespace Brix::Common::Library
{

namespace
{

using Column = ::Brix::Common::DataDefinition::Reports::Report::Data::Column;

// One entry for each repeated value field of a column, so the many column types reduce to a few
// ways of storing values.
enum class Kind
{
    Bool,
    Integer,
    Real,
    Text,
    Time,
    Uuid,
    None
};

Kind KindOf(Column::Type type)
{
    switch (type)
    {
        case Column::COL_BOOL:
            return Kind::Bool;
        case Column::COL_INT64:
        // Enumerations, severities and bit masks are stored as integers and reach the CSV as plain
        // numbers, not names.
        case Column::COL_ENUM:
        case Column::COL_SEVERITY:
        case Column::COL_BITMASK:
        case Column::COL_PROTO_ENUM_CLIENT_TASK_TYPE:
        case Column::COL_PROTO_ENUM_CLIENT_TRIGGER_TYPE:
        case Column::COL_PROTO_ENUM_SERVER_TASK_TYPE:
        case Column::COL_PROTO_ENUM_SERVER_TRIGGER_TYPE:
        case Column::COL_PROTO_ENUM_TASK_STATUS:
            return Kind::Integer;
        case Column::COL_DOUBLE:
        case Column::COL_LONGITUDE:
        case Column::COL_LATITUDE:
            return Kind::Real;
        case Column::COL_STRING:
        case Column::COL_RES_ID:
        case Column::COL_RES_ID_PARAMETERISED:
        case Column::COL_INTERVAL_LIST:
        case Column::COL_IPADDRESS:
        case Column::COL_MAC_ADDRESS:
            return Kind::Text;
        case Column::COL_TIME_DATE:
            return Kind::Time;
        case Column::COL_UUID:
            return Kind::Uuid;
        default:
            // A type not listed above has no value field to read: it adds no rows, and its cells
            // stay empty.
            return Kind::None;
    }
}

// Must read the same field for each kind as WriteCell does, or the row count would not match the
// cells that can be written.
unsigned ValueCount(const Column& column)
{
    switch (KindOf(column.header().type()))
    {
        case Kind::Bool:
            return static_cast<unsigned>(column.val_bool_size());
        case Kind::Integer:
            return static_cast<unsigned>(column.val_int_size());
        case Kind::Real:
            return static_cast<unsigned>(column.val_double_size());
        case Kind::Text:
            return static_cast<unsigned>(column.val_string_size());
        case Kind::Time:
            return static_cast<unsigned>(column.val_time_date_size());
        case Kind::Uuid:
            return static_cast<unsigned>(column.val_uuid_size());
        case Kind::None:
            break;
    }
    return 0;
}

}  // namespace

int CReportCsvWriter::FindColumn(const Report& report, int columnId)
{
    const auto& columns = report.data().columns();
    for (int i = 0; i < columns.size(); ++i)
    {
        // A column without a header is treated as having id 0, so a search for 0 can find it.
        const int id = columns[i].has_header() ? columns[i].header().column_id() : 0;
        if (id == columnId)
            return i;
    }
    return -1;
}

std::vector<CReportCsvWriter::ChosenColumn> CReportCsvWriter::CollectColumns(const Report& report)
{
    std::vector<ChosenColumn> chosen;
    auto add = [&](int columnId, bool hasLabel, const std::string& label)
    {
        // Columns without a label are left out entirely, and so are ids that match no data column.
        // An id listed twice is kept twice.
        if (!hasLabel)
            return;
        const int index = FindColumn(report, columnId);
        if (index >= 0)
            chosen.emplace_back(index, label);
    };
    const auto& rendering = report.rendering();
    // A table wins over a chart, even if none of its columns end up being chosen. For a chart, the
    // x series come before the y series.
    if (rendering.has_table())
    {
        for (const auto& column : rendering.table().columns())
            add(column.column_id(), column.has_label(), column.label().literal());
    }
    else if (rendering.has_chart())
    {
        for (const auto& series : rendering.chart().x())
            add(series.column_id(), series.has_label(), series.label().literal());
        for (const auto& series : rendering.chart().y())
            add(series.column_id(), series.has_label(), series.label().literal());
    }
    return chosen;
}

std::pair<bool, unsigned> CReportCsvWriter::GetColumnRowCount(const Report& report, int columnIndex)
{
    // The index is not checked here, so callers must pass a valid one, such as a result of
    // FindColumn that is not -1.
    const auto& column = report.data().columns(columnIndex);
    if (!column.has_header())
        return {false, 0};
    return {true, ValueCount(column)};
}

void CReportCsvWriter::WriteReport(const Report& report, int offsetMinutes)
{
    if (!report.has_rendering() || report.data().columns_size() == 0)
        return;
    const auto chosen = CollectColumns(report);
    if (chosen.empty())
    {
        // On an empty writer this leaves no line; after earlier fields it ends their record.
        EndRecord();
        return;
    }
    unsigned rows = 0;
    for (const auto& [index, label] : chosen)
    {
        // On a fresh writer the labels fix the record width. A further report without Clear may
        // not choose more columns than that, or BeginField throws.
        WriteField(label);
        // The longest chosen column sets the number of rows: with columns of 3 and 5 values there
        // are 5 rows, and the shorter column ends in two empty cells.
        rows = std::max(rows, GetColumnRowCount(report, index).second);
    }
    EndRecord();
    for (unsigned row = 0; row < rows; ++row)
    {
        for (const auto& [index, label] : chosen)
            WriteCell(report, offsetMinutes, row, index);
        EndRecord();
    }
}

// Writes exactly one field on each normal return, also when there is no value, because a skipped
// cell would move the rest of the row to the left.
void CReportCsvWriter::WriteCell(const Report& report, int offsetMinutes, unsigned row, int columnIndex)
{
    if (columnIndex < 0 || columnIndex >= report.data().columns_size())
        throw std::runtime_error(
            "CReportCsvWriter: Report field data can not be retrieved, because the ColumnID is out of "
            "bounds.");
    const auto& column = report.data().columns(columnIndex);
    if (!column.has_header())
    {
        WriteField(std::string());
        return;
    }
    const int r = static_cast<int>(row);
    switch (KindOf(column.header().type()))
    {
        case Kind::Bool:
            // A row past the end of the column and an entry without a value both leave the switch
            // and end as an empty cell.
            if (r < column.val_bool_size() && column.val_bool(r).has_value())
                return WriteBool(column.val_bool(r).value() ? 1 : 0);
            break;
        case Kind::Integer:
            if (r < column.val_int_size() && column.val_int(r).has_value())
                return WriteField(static_cast<int64_t>(column.val_int(r).value()));
            break;
        case Kind::Real:
            if (r < column.val_double_size() && column.val_double(r).has_value())
                return WriteField(column.val_double(r).value());
            break;
        case Kind::Text:
            if (r < column.val_string_size())
                return WriteField(column.val_string(r));
            break;
        case Kind::Time:
            // Year 0 stands for a missing time. WriteTime would throw for it, since the calendar
            // starts at 1400.
            if (r < column.val_time_date_size() && column.val_time_date(r).year() != 0)
                return WriteTime(column.val_time_date(r), offsetMinutes);
            break;
        case Kind::Uuid:
            if (r < column.val_uuid_size() && column.val_uuid(r).has_uuid() &&
                !column.val_uuid(r).uuid().empty())
                return WriteField(column.val_uuid(r).uuid());
            break;
        case Kind::None:
            break;
    }
    // Reached by each case that found nothing to write; the empty text still takes up its place in
    // the record.
    WriteField(std::string());
}

}  // namespace Brix::Common::Library
