#pragma once

#include <cstdint>
#include <memory>

#include "database/mappers/types/Mapper.h"
#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Database
{
class ITransactionManager;
}

namespace Brix::Common::Kernel
{

/// The data layer as every module reaches it (ResourceType::Database): the shared
/// mappers, private copies of clonable ones, and the transaction manager.
class IDatabaseResource : public IResource
{
public:
    /// The shared instance filed under the type; raises the builder's
    /// "Unable to find mapper. Mapper Type: N".
    virtual std::shared_ptr<Brix::Common::Database::IMapper> GetMapper(std::int32_t mapperType) = 0;
    virtual std::shared_ptr<Brix::Common::Database::IMapper> CloneMapper(std::int32_t mapperType) = 0;
    virtual std::shared_ptr<Brix::Common::Database::ITransactionManager> GetTransactionManager() = 0;
};

using IDatabaseResourcePtr = std::shared_ptr<IDatabaseResource>;

}  // namespace Brix::Common::Kernel
