#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The text resources that name automation object types in audit details.
class CAutomationResourceMap
{
public:
    /// The resource of a client trigger type (scheduler, dynamic group
    /// joined, as soon as possible, event log); any other type throws.
    static std::uint64_t GetClientTriggerTypeResourceID(std::int32_t triggerType);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
