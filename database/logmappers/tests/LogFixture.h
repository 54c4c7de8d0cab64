#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/logmappers/tests/JsonReadSchema.h"
#include "database/pool/tests/PoolTestSupport.h"

namespace Brix::Testing
{

/// An old-layout log table on a scratch database: a fact table with a
/// nullable column of every kind, whose values follow from the change
/// sequence number n (1 to `rows`), left-joined to a dimension table that
/// lacks the keys 7 to 9 of n % 10. Row kLargeRow carries a payload over
/// 1 MiB; marker is set on kMarkerRow only.
struct CLogFixture : CPooledScratchDatabase
{
    static constexpr std::int32_t kLogType = 96;
    static constexpr std::int64_t kLargeRow = 30000;
    static constexpr std::int64_t kMarkerRow = 40001;
    static constexpr std::size_t kLargeSize = 1300000;
    static constexpr std::size_t kPayloadSize = 300;

    enum Symbol : std::int32_t
    {
        Flag = 1,
        Amount,
        Ratio,
        Label,
        Created,
        Uuid,
        Payload,
        Resource,
        UserName,
    };

    explicit CLogFixture(std::int64_t rows);

    /// The JSON text of the read select over `table`, made by the builders
    /// and written by the select object; `extra` adds a column (and its
    /// binding) to the select list.
    static std::string ReadSelectJson(const std::string& table, const std::string& extraColumn = "",
                                      std::int32_t extraSymbol = 0);
    /// Checks the symbols of a row read by ReadSelectJson against its n.
    static void ExpectRow(
        const Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper::LogRow& row);
    /// The number of rows of the read select's join and condition.
    std::int64_t CountRead(std::int64_t from) const;
};

}  // namespace Brix::Testing
