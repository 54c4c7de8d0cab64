#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

/// One evaluated dynamic-group template: the template's UUID as its 16 stored
/// bytes and the template's static-object version that the agent evaluated.
struct TemplateKey
{
    std::array<std::uint8_t, 16> uuid{};
    std::int64_t version = 0;
    bool operator==(const TemplateKey&) const = default;
    auto operator<=>(const TemplateKey&) const = default;
};

/// Hashes both fields together.
struct TemplateKeyHash
{
    std::size_t operator()(const TemplateKey& key) const noexcept
    {
        std::size_t hash = std::hash<std::int64_t>{}(key.version);
        for (const std::uint8_t byte : key.uuid)
            hash = hash * 1099511628211u ^ byte;
        return hash;
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
