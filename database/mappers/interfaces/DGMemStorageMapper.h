#pragma once

#include <cstdint>
#include <memory>

#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Common::Database
{

/// The data mapper of the in-memory dynamic-group storage: fills it from the
/// stored dynamic-group content logs.
class IDGMemStorageMapper : public IMapper
{
public:
    /// Loads every computer's current report into the storage and merges;
    /// `databaseType` 0 is MySQL, anything else Microsoft SQL Server.
    virtual void LoadAllDevices(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                std::int32_t databaseType) = 0;
};

}  // namespace Brix::Common::Database
