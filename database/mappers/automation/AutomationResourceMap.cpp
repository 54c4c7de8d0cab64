/*
 * Turns the kind numbers of client tasks, client triggers and server tasks into 64-bit text
 * resource ids. A lookup scans the constant table of its family through Find and returns the id,
 * or ends in ThrowUnmapped, whose std::runtime_error names the operation and the kind. Nothing is
 * changed at run time, so calls need no order and share no mutable state.
 */
#include "database/mappers/automation/AutomationResourceMap.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "DataDefinition/Task/clienttaskconfiguration_proto.pb.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Entry = std::pair<std::int32_t, std::uint64_t>;

// Kind number and text resource, one table per family.
constexpr Entry kClientTaskTypes[] = {{1, 0x100000519}, {2, 0x10000050D}, {50, 0x100000688}};
// Numbers may have gaps: trigger kind 3 gives 0x100000521, while kinds 2 and 5 have no entry and
// throw.
constexpr Entry kClientTriggerTypes[] = {
    {1, 0x100000520}, {3, 0x100000521}, {4, 0x100000522}, {6, 0x100000523}};
constexpr Entry kServerTaskTypes[] = {{2, 0x10000050A}, {4, 0x10000050B},  {5, 0x10000050C},
                                      {7, 0x100000640}, {11, 0x100000A00}, {12, 0x100000C00},
                                      {13, 0x100000D16}};

template <std::size_t N>
const std::uint64_t* Find(const Entry (&table)[N], std::int32_t kind)
{
    // The binding has to stay a reference. It makes the returned address point into the static
    // table; with a copy it would dangle after the return.
    for (const auto& [number, resource] : table)
        if (number == kind)
            return &resource;
    return nullptr;
}

// The noreturn mark lets the lookups end on this call without a return statement of their own.
[[noreturn]] void ThrowUnmapped(const char* operation, const std::string& kind)
{
    throw std::runtime_error(std::string("CAutomationResourceMap: ") + operation +
                             ": There is no mapped resource for type " + kind);
}

}  // namespace

std::uint64_t CAutomationResourceMap::GetClientTaskTypeResourceID(std::int32_t taskType)
{
    if (const auto* resource = Find(kClientTaskTypes, taskType))
        return *resource;
    ThrowUnmapped(
        "GetClientTaskTypeResourceID",
        Brix::Common::DataDefinition::Task::ClientTaskConfiguration::Type_Name(
            static_cast<Brix::Common::DataDefinition::Task::ClientTaskConfiguration::Type>(taskType)));
}

std::uint64_t CAutomationResourceMap::GetClientTriggerTypeResourceID(std::int32_t triggerType)
{
    if (const auto* resource = Find(kClientTriggerTypes, triggerType))
        return *resource;
    ThrowUnmapped("GetClientTriggerTypeResourceID", std::to_string(triggerType));
}

std::uint64_t CAutomationResourceMap::GetServerTaskTypeResourceID(std::int32_t taskType)
{
    if (const auto* resource = Find(kServerTaskTypes, taskType))
        return *resource;
    ThrowUnmapped("GetServerTaskTypeResourceID", std::to_string(taskType));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
