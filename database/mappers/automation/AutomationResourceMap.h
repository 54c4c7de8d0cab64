#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The text resources that name the kinds of client tasks, client triggers
/// and server tasks in audit details. A kind without a text is refused, so
/// no audit entry names a kind the reader cannot show.
class CAutomationResourceMap
{
public:
    /// Throws "CAutomationResourceMap: GetClientTaskTypeResourceID: There is
    /// no mapped resource for type <enumerator name>".
    static std::uint64_t GetClientTaskTypeResourceID(std::int32_t taskType);
    /// Throws "... GetClientTriggerTypeResourceID: There is no mapped
    /// resource for type <number>".
    static std::uint64_t GetClientTriggerTypeResourceID(std::int32_t triggerType);
    /// Throws "... GetServerTaskTypeResourceID: There is no mapped resource
    /// for type <number>".
    static std::uint64_t GetServerTaskTypeResourceID(std::int32_t taskType);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
