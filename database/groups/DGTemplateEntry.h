#pragma once

#include <array>
#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

/// One dynamic-group match of a computer: the template's UUID as its 16
/// stored bytes and the group's version.
struct DGTemplateEntry
{
    std::array<std::uint8_t, 16> uuid;
    std::int64_t version;
    bool operator==(const DGTemplateEntry&) const = default;
    auto operator<=>(const DGTemplateEntry&) const = default;
};
static_assert(sizeof(DGTemplateEntry) == 24);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
