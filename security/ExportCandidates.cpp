/*
 * Picks from a certificate report the certificates that can be offered for export. The report is
 * stored by column, so the selection first finds the six columns it needs by symbol, checks that
 * they are long enough, and then reads a row as the same index in each of them. A row's UUID is
 * kept only when none of the filters drops it. No state is held between calls: the caller passes
 * in the time and the revoked serial numbers.
 */
#include "security/ExportCandidates.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <stdexcept>

namespace Brix::Security::Server
{

namespace
{

namespace Reports = Brix::Common::DataDefinition::Reports;
namespace pt = boost::posix_time;
using Column = Reports::Report::Data::Column;

// How long a certificate must stay valid after the export.
const pt::time_duration kMinimumRemaining = pt::hours(24 * 30);

// Turns the null of FindReportColumn into an error. The reference points into `report` and is good
// only while the report lives.
const Column& RequireColumn(const Reports::Report& report, int symbol)
{
    const Column* column = FindReportColumn(report, symbol);
    if (column == nullptr)
        throw std::runtime_error(
            "GetAllPossibleCertificatesFromReportResponse: Report has no column of symbol " +
            std::to_string(symbol));
    return *column;
}

// The date constructor checks its ranges, so a month of 0 throws; the time of day is merely added,
// so hour 24 gives midnight of the next day.
pt::ptime ToPtime(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    const boost::gregorian::date day(static_cast<unsigned short>(time.year()),
                                     static_cast<unsigned short>(time.month()),
                                     static_cast<unsigned short>(time.day()));
    return pt::ptime(day, pt::hours(time.hour()) + pt::minutes(time.minute()) + pt::seconds(time.second()));
}

// Splitting "a, b" gives "a", "" and "b"; skipping empty pieces also keeps an empty pattern from
// matching. Pieces are compared whole, so "srv1" is not found in "srv10".
bool HostListHolds(const std::string& hosts, const std::string& pattern)
{
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, hosts, boost::algorithm::is_any_of(",; "));
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const std::string& piece) { return !piece.empty() && piece == pattern; });
}

}  // namespace

const Column* FindReportColumn(const Reports::Report& report, int symbol)
{
    for (const auto& column : report.data().columns())
    {
        const int named = column.has_header() ? column.header().symbol_id() : 0;
        if (named == symbol)
            return &column;
    }
    return nullptr;
}

std::vector<std::string> SelectExportCandidates(const Reports::Report& report,
                                                const std::set<std::string>& revokedSerialNumbers,
                                                const std::string& hostPattern, const pt::ptime& now)
{
    namespace Symbols = CertificateReportSymbols;
    const Column& uuids = RequireColumn(report, Symbols::kUuid);
    const Column& serials = RequireColumn(report, Symbols::kSerialNumber);
    const Column& validFrom = RequireColumn(report, Symbols::kValidFrom);
    const Column& validTo = RequireColumn(report, Symbols::kValidTo);
    const Column& hosts = RequireColumn(report, Symbols::kHost);
    const Column& present = RequireColumn(report, Symbols::kIsPresent);

    // The UUID column sets the row count; surplus values in other columns are ignored.
    const int rows = uuids.val_uuid_size();
    // Rows are in the same order in every column; a short column is a broken
    // report, not a certificate without the value.
    if (serials.val_string_size() < rows || validFrom.val_time_date_size() < rows ||
        validTo.val_time_date_size() < rows || hosts.val_string_size() < rows ||
        present.val_bool_size() < rows)
        throw std::runtime_error(
            "GetAllPossibleCertificatesFromReportResponse: Report columns are shorter "
            "than its certificate list");

    std::vector<std::string> candidates;
    for (int row = 0; row < rows; ++row)
    {
        const std::string& serial = serials.val_string(row);
        // Dates are converted before the first filter, so one bad date ends the whole selection,
        // even in a revoked row.
        const pt::ptime from = ToPtime(validFrom.val_time_date(row));
        const pt::ptime to = ToPtime(validTo.val_time_date(row));
        const std::string& hostList = hosts.val_string(row);
        const bool authorityPresent = present.val_bool(row).value();

        if (revokedSerialNumbers.count(serial) != 0)
            continue;
        if (!(from < now) || !authorityPresent)
            continue;
        // Strictly more than 720 hours must remain: for an end at 31 March 00:00 the limit is 1
        // March 00:00, and a `now` of exactly that is dropped.
        if (!(now < to - kMinimumRemaining))
            continue;
        if (!HostListHolds(hostList, hostPattern))
            continue;
        candidates.push_back(uuids.val_uuid(row).uuid());
    }
    return candidates;
}

}  // namespace Brix::Security::Server
