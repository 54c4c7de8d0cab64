#pragma once

// The audit values of server tasks and notifications and the detail texts
// that name them.

#include <cstdint>
#include <sstream>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskAudit
{

inline constexpr std::uint64_t kTaskDomain = 0x07100000000004B2;
inline constexpr std::uint64_t kNotificationDomain = 0x07100000000004C9;
inline constexpr std::uint64_t kChanged = 0x0710000000000449;

inline constexpr std::int64_t kTaskRenamed = 0x10000044E;
inline constexpr std::int64_t kTaskDescription = 0x100000911;
inline constexpr std::int64_t kTaskConfiguration = 0x10000044F;
inline constexpr std::int64_t kTaskRemoved = 0x100000450;
inline constexpr std::int64_t kNotificationCreated = 0x10000045B;
inline constexpr std::int64_t kNotificationRenamed = 0x10000045C;
inline constexpr std::int64_t kNotificationDescription = 0x100000902;
inline constexpr std::int64_t kNotificationConfiguration = 0x10000045D;
inline constexpr std::int64_t kNotificationRemoved = 0x10000045E;

/// The unfinished detail "ICU(<detail>;<name>;#<task type text>" followed
/// by `extra` when given; the type's text is looked up first, so a type
/// without one throws before anything is written.
std::ostringstream TaskDetail(std::int64_t detail, const std::string& name, std::int32_t taskType,
                              const std::string* extra = nullptr);
/// The unfinished detail "ICU(<detail>;<name>" followed by `extra` when given.
std::ostringstream NotificationDetail(std::int64_t detail, const std::string& name,
                                      const std::string* extra = nullptr);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskAudit
