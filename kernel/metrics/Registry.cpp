#include "kernel/metrics/Registry.h"

namespace prometheus
{

void Registry::Add(const std::string& name, Family family)
{
    std::lock_guard lock(m_mutex);
    m_families[name] = std::move(family);
}

std::string Registry::Serialize() const
{
    std::lock_guard lock(m_mutex);
    std::string text;
    for (const auto& [name, family] : m_families)
    {
        if (family)
        {
            text += family();
        }
    }
    return text;
}

}  // namespace prometheus
