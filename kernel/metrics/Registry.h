#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace prometheus
{

/// The server's metrics registry: named metric families, each of which
/// renders its own lines in the Prometheus text exposition form. Shared by
/// every module that publishes metrics and by the metrics endpoint; guarded
/// by its own lock.
class Registry
{
public:
    /// Renders one family: its "# HELP"/"# TYPE" lines and samples, each
    /// line ending with a line feed. Called under the registry's lock, so it
    /// must not call back into the registry.
    using Family = std::function<std::string()>;

    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /// Adds or replaces the family of that name.
    void Add(const std::string& name, Family family);
    /// Every family's text, in name order.
    std::string Serialize() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Family> m_families;
};

}  // namespace prometheus
