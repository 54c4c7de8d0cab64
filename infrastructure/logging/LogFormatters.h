#pragma once

#include <string>

#include <fmt/format.h>
#include <boost/thread/thread.hpp>
#include <boost/uuid/uuid.hpp>

#include "infrastructure/logging/FormatParsers.h"

namespace Brix::Common::TraceLog
{

/// 8-4-4-4-12 lower-case text of a UUID, its bytes in stored order.
std::string FormatUuid(const boost::uuids::uuid& uuid);
/// Lower-case hexadecimal value of a thread identifier, "{Not-any-thread}" for none.
std::string FormatThreadId(const boost::thread::id& id);

}  // namespace Brix::Common::TraceLog

template <>
struct fmt::formatter<boost::uuids::uuid> : Brix::Common::TraceLog::NoOptionsFormatter
{
    template <typename FormatContext>
    auto format(const boost::uuids::uuid& uuid, FormatContext& ctx) const -> decltype(ctx.out())
    {
        return fmt::format_to(ctx.out(), "{}", Brix::Common::TraceLog::FormatUuid(uuid));
    }
};

template <>
struct fmt::formatter<boost::thread::id> : Brix::Common::TraceLog::NoOptionsFormatter
{
    template <typename FormatContext>
    auto format(const boost::thread::id& id, FormatContext& ctx) const -> decltype(ctx.out())
    {
        return fmt::format_to(ctx.out(), "{}", Brix::Common::TraceLog::FormatThreadId(id));
    }
};
