#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Location types whose static group takes found computers itself.
inline constexpr std::int32_t kMspCustomerLocation = 4;
inline constexpr std::int32_t kSiteLocation = 6;
inline constexpr std::int32_t kCompanyLocation = 7;

/// The type of the location bound to the static group, read through
/// "usp_locations_get_by_static_group_uuid" in the work; none when no
/// location is bound to it.
std::optional<std::int32_t> GetLocationTypeOfStaticGroup(CTransactionWork& work, const std::string& group);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
