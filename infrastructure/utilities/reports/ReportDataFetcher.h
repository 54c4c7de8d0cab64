#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DataDefinition/Reports/reportdata_proto.pb.h"

namespace Brix::Common::Message::Reports
{
class CGenerateReportResponse;
}

namespace Brix::Common::Reports
{

/// Direct access, by column identifier, to the requested columns of a
/// generated report. Points into the response's report: the caller keeps the
/// response alive while it uses the fetcher.
class CReportDataFetcher
{
public:
    using Column = DataDefinition::Reports::Report::Data::Column;

    CReportDataFetcher(const std::shared_ptr<Message::Reports::CGenerateReportResponse>& response,
                       std::vector<std::int32_t> requestedColumns);
    /// Indexes the columns of `report` directly.
    CReportDataFetcher(const DataDefinition::Reports::Report& report,
                       std::vector<std::int32_t> requestedColumns);

    /// Throws "CReportDataFetcher: GetColumn cannot find the requested column
    /// in report" for a column that was not requested or is missing.
    const Column& GetColumn(std::int32_t columnId) const;

private:
    std::vector<std::int32_t> m_requestedColumns;
    std::unordered_map<std::int32_t, const Column*> m_columns;
};

}  // namespace Brix::Common::Reports
