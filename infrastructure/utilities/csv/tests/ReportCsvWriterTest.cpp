/*
 * Pins the exact text that the CSV writers produce for times, table reports and chart reports. The
 * helpers build a report in two halves: data columns holding typed values, and rendering columns
 * that refer to them by column id. A test fills both halves, runs a writer and compares the whole
 * output, so separators, empty cells and the byte order mark are all covered. Failures are checked
 * by exception type and full message.
 */
#include "infrastructure/utilities/csv/ReportCsvWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "infrastructure/utilities/csv/tests/CsvContent.h"

using namespace Brix::Common::Library;
using Report = CReportCsvWriter::Report;
using Column = Report::Data::Column;
using UTCTime = ::Brix::Common::DataDefinition::Common::UTCTime;
using testing::ThrowsMessage;

namespace
{

using Brix::Testing::CsvContent;

// The returned pointer stays owned by the report; tests use it to append values. The id is what a
// table or chart column later refers to.
Column* AddColumn(Report& report, Column::Type type, int id)
{
    auto* column = report.mutable_data()->add_columns();
    column->mutable_header()->set_type(type);
    column->mutable_header()->set_column_id(id);
    return column;
}

void AddTableColumn(Report& report, int id, const char* label)
{
    auto* column = report.mutable_rendering()->mutable_table()->add_columns();
    column->set_column_id(id);
    // A null label leaves the label field unset, which the tests use to show that such a column is
    // not written.
    if (label)
        column->mutable_label()->set_literal(label);
}

// Hour and minute stay unset, which is why a time built here is written as a bare date.
UTCTime Time(int year, int month, int day)
{
    UTCTime time;
    time.set_year(year);
    time.set_month(month);
    time.set_day(day);
    return time;
}

std::string WrittenTime(const UTCTime& time, int offset)
{
    CCsvWriter writer(';', false);
    writer.WriteTime(time, offset);
    writer.EndRecord();
    return CsvContent(writer);
}

TEST(ReportCsvWriterTest, TimesWithOffsets)
{
    EXPECT_EQ(WrittenTime(Time(2024, 2, 29), 0), "2024-02-29");
    // The offset is in minutes: 23:30 plus 60 crosses midnight and the leap day, giving 00:30 on 1
    // March.
    UTCTime evening = Time(2024, 2, 29);
    evening.set_hour(23);
    evening.set_minute(30);
    EXPECT_EQ(WrittenTime(evening, 60), "2024-03-01 00:30:00");
    // A negative hour makes the minutes count backwards too: -1 and 30 mean 90 minutes before
    // midnight of 1 March, so 22:30 on 29 February and not 23:30.
    UTCTime negative = Time(2024, 3, 1);
    negative.set_hour(-1);
    negative.set_minute(30);
    EXPECT_EQ(WrittenTime(negative, 0), "2024-02-29 22:30:00");
    const struct
    {
        UTCTime time;
        int offset;
        std::string error;
    } errors[] = {{Time(2024, 2, 30), 0, "Day of month is not valid for year"},
                  {Time(2023, 2, 29), 0, "Day of month is not valid for year"},
                  {Time(2024, 13, 1), 0, "Month number is out of range 1..12"},
                  {Time(2024, 1, 32), 0, "Day of month value is out of range 1..31"},
                  {Time(1399, 1, 1), 0, "Year is out of valid range: 1400..9999"},
                  {Time(9999, 12, 31), 24 * 60, "Year is out of valid range: 1400..9999"}};
    for (const auto& e : errors)
    {
        SCOPED_TRACE(e.error);
        EXPECT_THAT([&] { WrittenTime(e.time, e.offset); }, ThrowsMessage<std::out_of_range>(e.error));
    }
}

TEST(ReportCsvWriterTest, TableColumnsAndCells)
{
    Report report;
    auto* name = AddColumn(report, Column::COL_STRING, 1);
    name->add_val_string("alpha");
    name->add_val_string("=cmd");
    auto* count = AddColumn(report, Column::COL_INT64, 2);
    count->add_val_int()->set_value(7);
    // An entry without a value still takes up its row, so the second row has an empty count and -3
    // stays in the third.
    count->add_val_int();
    count->add_val_int()->set_value(-3);
    auto* seen = AddColumn(report, Column::COL_TIME_DATE, 3);
    *seen->add_val_time_date() = Time(2024, 3, 7);
    auto* flag = AddColumn(report, Column::COL_BOOL, 4);
    flag->add_val_bool()->set_value(true);
    auto* id = AddColumn(report, Column::COL_UUID, 5);
    id->add_val_uuid()->set_uuid("0a1b2c3d-0000-4000-8000-000000000000");
    AddTableColumn(report, 1, "Name");
    AddTableColumn(report, 2, "Count");
    // No data column has id 9, so this column is missing from the expected header and rows.
    AddTableColumn(report, 9, "Missing");
    // The same data column is listed twice; the entry without a label is dropped and only "Seen"
    // appears.
    AddTableColumn(report, 3, nullptr);
    AddTableColumn(report, 3, "Seen");
    AddTableColumn(report, 4, "Flag");
    AddTableColumn(report, 5, "Id");

    CReportCsvWriter writer(';', true);
    writer.WriteReport(report, 0);
    // The longest column, with three entries, sets the number of rows, and shorter columns are
    // padded with empty cells. The text "=cmd" is wrapped in quotes that are then escaped as CSV,
    // hence three quotes on each side. The last row ends without a line break.
    EXPECT_EQ(CsvContent(writer),
              "\xEF\xBB\xBFName;Count;Seen;Flag;Id\n"
              "alpha;7;2024-03-07;1;0a1b2c3d-0000-4000-8000-000000000000\n"
              "\"\"\"=cmd\"\"\";;;;\n"
              ";-3;;;");
    // Column id 5 exists, so the 5 here is a position: the five data columns occupy 0 to 4.
    EXPECT_THAT(
        [&] { writer.WriteCell(report, 0, 0, 5); },
        ThrowsMessage<std::runtime_error>("CReportCsvWriter: Report field data can not be retrieved, because "
                                          "the ColumnID is out of bounds."));
}

TEST(ReportCsvWriterTest, ChartSeriesAndEmptyReports)
{
    Report report;
    auto* status = AddColumn(report, Column::COL_PROTO_ENUM_TASK_STATUS, 4);
    for (int v : {1, 2, 3})
        status->add_val_int()->set_value(v);
    auto* location = AddColumn(report, Column::COL_PROTO_ENUM_LOCATION_TYPE, 5);
    // The expected text shows an empty cell for this 9, while the status values come out as plain
    // numbers.
    location->add_val_int()->set_value(9);
    auto* chart = report.mutable_rendering()->mutable_chart();
    auto* x = chart->add_x();
    x->set_column_id(4);
    x->mutable_label()->set_literal("Status");
    auto* y = chart->add_y();
    y->set_column_id(5);
    y->mutable_label()->set_literal("Where");
    CReportCsvWriter writer(',', false);
    writer.WriteReport(report, 0);
    EXPECT_EQ(CsvContent(writer), "Status,Where\n1,\n2,\n3,");

    Report unlabelled;
    AddColumn(unlabelled, Column::COL_STRING, 1)->add_val_string("x");
    AddTableColumn(unlabelled, 1, nullptr);
    // The byte order mark is requested, yet a report whose only column has no label must give no
    // output at all, not even the mark.
    CReportCsvWriter empty(';', true);
    empty.WriteReport(unlabelled, 0);
    EXPECT_EQ(CsvContent(empty), "");

    // A labelled column without values still yields its header.
    Report noRows;
    AddColumn(noRows, Column::COL_STRING, 1);
    AddTableColumn(noRows, 1, "Only");
    CReportCsvWriter header(';', false);
    header.WriteReport(noRows, 0);
    EXPECT_EQ(CsvContent(header), "Only");
}

}  // namespace
