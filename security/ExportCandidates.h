#pragma once
// Which stored peer certificates a certificate report offers for the
// server-assisted export.

#include <set>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "DataDefinition/Reports/reportdata_proto.pb.h"

namespace Brix::Security::Server
{

/// Report symbols of the certificates data source.
namespace CertificateReportSymbols
{
inline constexpr int kUuid = 593;
inline constexpr int kComment = 587;
inline constexpr int kSubject = 607;
inline constexpr int kIssuer = 599;
inline constexpr int kSerialNumber = 601;
inline constexpr int kValidFrom = 596;
inline constexpr int kValidTo = 598;
inline constexpr int kProduct = 603;
inline constexpr int kHost = 604;
inline constexpr int kIsPresent = 2548;
inline constexpr int kRevokedSerialNumber = 602;
}  // namespace CertificateReportSymbols

/// The first column of `report` whose header names `symbol` (a column
/// without header counts as symbol 0); null when there is none.
const Brix::Common::DataDefinition::Reports::Report::Data::Column* FindReportColumn(
    const Brix::Common::DataDefinition::Reports::Report& report, int symbol);

/// The certificate UUIDs of the report's rows, in report order, that are not
/// revoked, whose authority is present, that were valid before `now` and stay
/// valid for more than 30 days after it, and whose host list (split at
/// commas, semicolons and blanks) holds `hostPattern` exactly. A date that is
/// no valid Gregorian date throws the date library's error.
std::vector<std::string> SelectExportCandidates(const Brix::Common::DataDefinition::Reports::Report& report,
                                                const std::set<std::string>& revokedSerialNumbers,
                                                const std::string& hostPattern,
                                                const boost::posix_time::ptime& now);

}  // namespace Brix::Security::Server
