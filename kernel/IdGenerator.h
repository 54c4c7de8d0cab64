#pragma once

#include <cstdint>
#include <mutex>

#include "kernel/interfaces/IdGenerator.h"

namespace Brix::Kernel::Common
{

/// The one identifier generator of the process: a counter from 0 under its
/// own mutex, shared by every module so no two requests in flight carry the
/// same identifier.
class CIdGenerator : public Brix::Common::Kernel::IIdGeneratorResource
{
public:
    CIdGenerator() = default;
    CIdGenerator(const CIdGenerator&) = delete;
    CIdGenerator& operator=(const CIdGenerator&) = delete;

    std::uint64_t GenerateId() override;
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::IdGenerator;
    }

private:
    std::mutex m_mutex;
    std::uint64_t m_counter = 0;
};

}  // namespace Brix::Kernel::Common
