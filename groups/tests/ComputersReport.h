#pragma once
// The computers report as the reports module answers it, for the tests of
// the static groups module's clean-ups.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "messages/catalogue/Reports.h"

namespace Brix::Testing
{

/// Per computer its uuid (column 1) and its last connection (column 2, on
/// 1 June of the year; year 0 for never).
inline std::shared_ptr<Brix::Common::Message::Reports::CGenerateReportResponse> ComputersReport(
    const std::vector<std::pair<std::string, int>>& rows)
{
    auto response = std::make_shared<Brix::Common::Message::Reports::CGenerateReportResponse>();
    auto& data = *response->GetReport().mutable_data();
    auto& uuids = *data.add_columns();
    uuids.mutable_header()->set_column_id(1);
    auto& times = *data.add_columns();
    times.mutable_header()->set_column_id(2);
    for (const auto& [uuid, year] : rows)
    {
        uuids.add_val_uuid()->set_uuid(uuid);
        auto& time = *times.add_val_time_date();
        time.set_year(year);
        time.set_month(year == 0 ? 0 : 6);
        time.set_day(year == 0 ? 0 : 1);
    }
    return response;
}

}  // namespace Brix::Testing
