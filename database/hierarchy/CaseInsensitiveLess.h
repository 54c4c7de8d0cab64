#pragma once

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Orders names character by character after converting each to upper case
/// through the default locale; a prefix orders before the longer name.
struct CCaseInsensitiveLess
{
    bool operator()(const std::string& left, const std::string& right) const;
};

/// True when the two names are equal without regard to case.
bool EqualIgnoringCase(const std::string& left, const std::string& right);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
