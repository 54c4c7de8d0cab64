#pragma once

#include <cstdint>
#include <memory>

// The enumeration is generated from database/mappers/types/data/mapper_types.txt
// when the build is configured.
#include "database/mappers/types/MapperType.h"

namespace Brix::Common::Database
{

/// A database access object of one data family, filed in the builder's
/// registry under its mapper type. The type is a constant of the class: it
/// never depends on the object's state or on the engine.
class IMapper
{
public:
    virtual ~IMapper() = default;

    virtual std::int32_t GetMapperType() = 0;
};

/// A mapper that can make an independent copy of itself (the builder's clone
/// request).
class IClonableMapper
{
public:
    virtual ~IClonableMapper() = default;

    virtual std::shared_ptr<IMapper> Clone() = 0;
};

}  // namespace Brix::Common::Database
