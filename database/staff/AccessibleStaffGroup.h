#pragma once

#include <cstdint>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A staff user group as one console user sees it: his flags on it (all
/// false for a group shown only to reach a visible one) and the number of
/// staff users he can read in it and below it.
struct CAccessibleStaffGroup
{
    std::int32_t id = -1;
    std::string uuid;
    bool read = false;
    bool use = false;
    bool write = false;
    std::int32_t userCount = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
