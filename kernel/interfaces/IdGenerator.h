#pragma once

#include <cstdint>
#include <memory>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Kernel
{

/// The process-wide source of request identifiers.
class IIdGenerator
{
public:
    virtual ~IIdGenerator() = default;

    /// The next identifier; never the same twice in a process.
    virtual std::uint64_t GenerateId() = 0;
};

/// The identifier generator as it sits in the resource collection (type 4).
class IIdGeneratorResource : public IIdGenerator, public IResource
{
};

using IIdGeneratorResourcePtr = std::shared_ptr<IIdGeneratorResource>;

}  // namespace Brix::Common::Kernel
