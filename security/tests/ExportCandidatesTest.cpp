/*
 * Builds certificate reports in memory and checks which uuids SelectExportCandidates takes from
 * them. MakeReport turns rows into the columns that the selection reads, together with the revoked
 * serial numbers, the wanted host and the current time. The cases sit on both sides of each limit,
 * and further tests cover the order of the result and a broken date.
 */
#include "security/ExportCandidates.h"

#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace
{

namespace pt = boost::posix_time;
namespace Reports = Brix::Common::DataDefinition::Reports;
using Brix::Security::Server::SelectExportCandidates;
using Column = Reports::Report::Data::Column;

struct CertificateRow
{
    std::string uuid;
    std::string serial;
    pt::ptime validFrom;
    pt::ptime validTo;
    std::string hosts;
    // True by default, so a case names it only when the authority is missing.
    bool authorityPresent = true;
};

// Whole seconds are all that is carried over; a fraction in the time is dropped. A case that needs
// a finer step has to move the current time instead.
Brix::Common::DataDefinition::Common::UTCTime ToUtc(const pt::ptime& time)
{
    Brix::Common::DataDefinition::Common::UTCTime utc;
    utc.set_year(time.date().year());
    utc.set_month(time.date().month());
    utc.set_day(time.date().day());
    utc.set_hour(static_cast<int>(time.time_of_day().hours()));
    utc.set_minute(static_cast<int>(time.time_of_day().minutes()));
    utc.set_second(static_cast<int>(time.time_of_day().seconds()));
    return utc;
}

// A report in the column order the export asks for (column per symbol, a
// few requested-only columns left out), holding `rows`.
Reports::Report MakeReport(const std::vector<CertificateRow>& rows)
{
    Reports::Report report;
    auto add = [&](int symbol)
    {
        auto* column = report.mutable_data()->add_columns();
        // The column is already added, so size minus one is its own index: 0 for the first, 5 for
        // the last.
        column->mutable_header()->set_column_id(report.data().columns_size() - 1);
        column->mutable_header()->set_symbol_id(symbol);
        return column;
    };
    // These pointers stay valid while more columns are added, because a repeated protobuf message
    // field keeps its elements in place when it grows.
    auto* uuids = add(593);
    auto* serials = add(601);
    auto* from = add(596);
    auto* to = add(598);
    auto* hosts = add(604);
    auto* present = add(2548);
    // Each row adds one value to every column, so equal positions across the columns belong to the
    // same certificate.
    for (const auto& row : rows)
    {
        uuids->add_val_uuid()->set_uuid(row.uuid);
        serials->add_val_string(row.serial);
        *from->add_val_time_date() = ToUtc(row.validFrom);
        *to->add_val_time_date() = ToUtc(row.validTo);
        hosts->add_val_string(row.hosts);
        present->add_val_bool()->set_value(row.authorityPresent);
    }
    return report;
}

const pt::ptime kNow(boost::gregorian::date(2030, 1, 1), pt::hours(0));
const pt::time_duration kThirtyDays = pt::hours(24 * 30);

struct SelectionCase
{
    const char* name;
    CertificateRow row;
    pt::ptime now;
    bool selected;
};

// Both time limits are strict: the start has to lie before now, and the end more than 30 days
// after it. An end at kNow plus 30 days is refused at kNow but accepted when now is one
// microsecond earlier, as the remainder then exceeds 30 days by that microsecond.
TEST(ExportCandidatesTest, SelectsOnlyCertificatesUsableForAnyHostForMoreThanThirtyDays)
{
    const pt::ptime from = kNow - pt::hours(24);
    const pt::ptime to = kNow + pt::hours(24 * 365);
    // The host has to stand alone in the list: "a.example; *,b.example" splits at the separators
    // and yields "*", whereas "*a.example" stays one name and does not match.
    const SelectionCase cases[] = {
        {"usable", {"u", "01", from, to, "*"}, kNow, true},
        {"revoked serial number", {"u", "0bad", from, to, "*"}, kNow, false},
        {"authority not present", {"u", "01", from, to, "*", false}, kNow, false},
        {"valid from exactly now", {"u", "01", kNow, to, "*"}, kNow, false},
        {"valid to exactly 30 days after now", {"u", "01", from, kNow + kThirtyDays, "*"}, kNow, false},
        {"valid to 30 days and a microsecond after now",
         {"u", "01", from, kNow + kThirtyDays, "*"},
         kNow - pt::microseconds(1),
         true},
        {"asterisk between other hosts", {"u", "01", from, to, "a.example; *,b.example"}, kNow, true},
        {"asterisk glued to a name", {"u", "01", from, to, "*a.example"}, kNow, false},
        {"no host", {"u", "01", from, to, ""}, kNow, false},
    };
    for (const auto& test : cases)
    {
        // The report has one row, so the count is 1 or 0, and the serial number "0bad" is revoked
        // in all cases.
        const auto selected = SelectExportCandidates(MakeReport({test.row}), {"0bad"}, "*", test.now);
        EXPECT_EQ(selected.size(), test.selected ? 1u : 0u) << test.name;
    }
}

TEST(ExportCandidatesTest, KeepsReportOrder)
{
    const pt::ptime from = kNow - pt::hours(24);
    const pt::ptime to = kNow + pt::hours(24 * 365);
    // The expected order follows neither the uuids nor the serial numbers, 02 coming before 01, so
    // a sorted result would fail. The middle row drops out for its host "x" without disturbing its
    // neighbours.
    const auto selected = SelectExportCandidates(MakeReport({{"second", "02", from, to, "*"},
                                                             {"skipped", "03", from, to, "x"},
                                                             {"first", "01", from, to, "*"}}),
                                                 {}, "*", kNow);
    EXPECT_EQ(selected, (std::vector<std::string>{"second", "first"}));
}

TEST(ExportCandidatesTest, InvalidDateEndsTheSelection)
{
    auto report = MakeReport({{"u", "01", kNow - pt::hours(24), kNow + pt::hours(24 * 365), "*"}});
    // Column 3 is the end of validity in the order that MakeReport adds them. Month 13 cannot
    // become a date, and the error leaves the selection as an exception; the row is not just
    // skipped.
    report.mutable_data()->mutable_columns(3)->mutable_val_time_date(0)->set_month(13);
    EXPECT_THROW(SelectExportCandidates(report, {}, "*", kNow), std::exception);
}

}  // namespace
