#pragma once

#include <string_view>

#include <fmt/format.h>

namespace Brix::Common::TraceLog
{

/// Returns `level` when it is a trace-log level (0 trace to 5 critical);
/// throws std::runtime_error "Unknown log level." otherwise.
int ValidateLogLevel(int level);

/// Format-option parser of formatters that take no options: "{}" only.
/// Anything else throws fmt::format_error.
struct NoOptionsFormatter
{
    template <typename ParseContext>
    constexpr auto parse(ParseContext& ctx) -> decltype(ctx.begin())
    {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}')
        {
            throw fmt::format_error("Brix::Common::TraceLog::NoOptionsFormatter::parse: Ivalid format.");
        }
        return it;
    }
};

/// Parses format options of exactly one letter of `letters` (or none, which
/// selects `defaultLetter`) into `chosen`; anything else throws fmt::format_error.
template <typename ParseContext>
constexpr auto ParseOneOf(ParseContext& ctx, std::string_view letters, char defaultLetter, char& chosen)
    -> decltype(ctx.begin())
{
    auto it = ctx.begin();
    const auto end = ctx.end();
    if (it == end || *it == '}')
    {
        chosen = defaultLetter;
        return it;
    }
    if (letters.find(*it) != std::string_view::npos)
    {
        auto next = it + 1;
        if (next == end || *next == '}')
        {
            chosen = *it;
            return next;
        }
    }
    throw fmt::format_error("Brix::Common::TraceLog::ParseOneOf: Ivalid format.");
}

}  // namespace Brix::Common::TraceLog
