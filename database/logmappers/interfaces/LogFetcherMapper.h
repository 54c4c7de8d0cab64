#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "database/logs/Metadata.h"
#include "database/logs/MultiSymbolContainer.h"

namespace Brix::Common::Database
{

/// Single stored logs for the data miners: one record by its key, and the
/// state rows of one object of a delta log.
class ILogFetcherMapper
{
public:
    virtual ~ILogFetcherMapper() = default;

    virtual std::pair<std::shared_ptr<Brix::Common::Logs::CMetadata>,
                      std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>
    FetchLogByPrimary(std::int64_t primaryKey, std::int32_t logType) = 0;
    virtual std::shared_ptr<Brix::Common::Logs::IMultiSymbolContainer> GetStateByUUID(
        std::int32_t logType, const Brix::Common::DataDefinition::Common::Uuid& uuid) = 0;
};

}  // namespace Brix::Common::Database
