#pragma once

// The audit values of client tasks and the detail texts that name a task.

#include <cstdint>
#include <sstream>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ClientTaskAudit
{

inline constexpr std::uint64_t kDomain = 0x07100000000004B0;
inline constexpr std::uint64_t kCreated = 0x0710000000000447;
inline constexpr std::uint64_t kChanged = 0x0710000000000449;
inline constexpr std::uint64_t kRemoved = 0x071000000000044B;

inline constexpr std::int64_t kDetailCreated = 0x100000457;
inline constexpr std::int64_t kDetailRenamed = 0x100000458;
inline constexpr std::int64_t kDetailDescription = 0x100000901;
inline constexpr std::int64_t kDetailConfiguration = 0x100000459;
inline constexpr std::int64_t kDetailRemoved = 0x10000045A;

/// The unfinished detail "ICU(<detail>;<name>;#<task type text>" followed by
/// `extra` when it is given; the task type's text is looked up first, so a
/// type without one throws before anything is written.
std::ostringstream Detail(std::int64_t detail, const std::string& name, std::int32_t taskType,
                          const std::string* extra = nullptr);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ClientTaskAudit
