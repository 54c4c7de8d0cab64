#pragma once

// The detail text that names a task with its type, shared by the audit of
// client tasks and of server tasks.

#include <cstdint>
#include <sstream>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The unfinished detail "ICU(<detail>;<name>;#<typeText>" followed by
/// `extra` when it is given.
std::ostringstream TypedTaskDetail(std::int64_t detail, const std::string& name, std::uint64_t typeText,
                                   const std::string* extra);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
