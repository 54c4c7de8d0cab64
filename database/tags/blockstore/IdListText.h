#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <fmt/format.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Most elements a list text shows; the rest are counted.
inline constexpr std::size_t kIdListTextShown = 16;

/// The text of a list or set of ids in the block store's log lines: "(" and
/// the first 16 elements in iteration order, separated by ", ", then, when
/// there are more, ", + " with the number of the others and " more items",
/// and ")"; an empty collection is "( empty )". Epochs (unsigned 64-bit)
/// are written as signed 64-bit numbers.
template <class Collection>
std::string IdListText(const Collection& ids)
{
    if (ids.empty())
        return "( empty )";
    std::string text = "(";
    std::size_t shown = 0;
    for (const auto& id : ids)
    {
        if (shown == kIdListTextShown)
            break;
        if (shown > 0)
            text += ", ";
        if constexpr (std::is_same_v<std::decay_t<decltype(id)>, std::uint64_t>)
            text += fmt::format("{}", static_cast<std::int64_t>(id));
        else
            text += fmt::format("{}", id);
        ++shown;
    }
    if (ids.size() > kIdListTextShown)
        text += fmt::format(", + {} more items", ids.size() - kIdListTextShown);
    return text + ")";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
