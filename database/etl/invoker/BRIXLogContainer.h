#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/etl/invoker/ETLInternalLogItem.h"
#include "database/etl/resource/ETLResource.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The received logs of one plan run ("scan_proto"): five parallel lists,
/// entry i of each describing the same log, in the run's order.
class CBRIXLogContainer final : public CETLResource
{
public:
    /// Appends the item's parts to the five lists.
    void Append(const ETLUtils::CETLInternalLogItem& item);
    /// Appends every item, the lists reserved first.
    void Fill(const std::vector<ETLUtils::CETLInternalLogItem>& items);

    std::vector<std::shared_ptr<Brix::Common::Logs::IMetadata>> metadata;
    std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>> data;
    std::vector<std::int32_t> sourceIds;
    std::vector<std::int64_t> csns;
    std::vector<ETLUtils::IdLookups> idLookups;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
