#pragma once

#include <stdexcept>
#include <string>

namespace Brix::Common::Database
{

/// A device asked for a new session token while the one issued to it within
/// the last minute is still valid.
class CSessionTokenInUseException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Brix::Common::Database
