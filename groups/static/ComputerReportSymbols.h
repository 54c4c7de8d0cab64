#pragma once
// The computers report the static groups module reads: its query and the
// symbols of the columns and filters it uses.
#include <cstdint>

namespace Brix::StaticGroups::Server
{

/// The report of computers with each computer's uuid and last connection time.
constexpr std::int32_t kComputerConnectedQuery = 22;
constexpr std::int32_t kComputerUuidSymbol = 657;
constexpr std::int32_t kLastConnectedSymbol = 114;
/// Filters the computers by the static group they belong to.
constexpr std::int32_t kMembershipSymbol = 701;
/// The filter's "equal" operator.
constexpr std::int32_t kOpEqual = 0;

}  // namespace Brix::StaticGroups::Server
