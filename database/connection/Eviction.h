#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Database::Common
{

/// How a pooled connection has been used; shared by the resource and the pool.
struct EvictionInfo
{
    /// When the connection was last handed out (UTC, microseconds).
    std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> lastUsed;
    /// How many times it was handed out.
    std::uint64_t useCount = 0;
    /// The connection must be replaced before its next use.
    bool recycleMandatory = false;
};

/// The usage record that the pool's eviction reads.
class IEviction
{
public:
    virtual ~IEviction() = default;

    virtual void OnEvict() {}
    virtual std::shared_ptr<EvictionInfo> GetEvictionInfo() = 0;
    virtual bool IsEvictable() { return true; }
    /// Stamps the current time and counts one more use.
    virtual void UpdateEvictionInfo() = 0;
};

/// A resource that can be logged on with an ODBC connection string.
class IConnectionResource
{
public:
    virtual ~IConnectionResource() = default;

    virtual void Connect(const std::string& connectionString) = 0;
};

}  // namespace Brix::Database::Common
