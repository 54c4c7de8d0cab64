#pragma once

#include <cstdint>
#include <unordered_set>

namespace Brix::Common::Replication
{

/// The static-object types that the replication cache handles specially:
/// the registered ones, and of those the ones whose changes are allowed to
/// replicate. One process-wide instance, filled before any module starts and
/// only read afterwards.
class CStaticObjectFilter
{
public:
    using Types = std::unordered_set<std::int32_t>;

    /// The process-wide instance.
    static const CStaticObjectFilter& Instance();

    bool IsRegistered(std::int32_t type) const;
    /// Throws "CStaticObjectFilter: Relation is not registered" for a type
    /// that is not registered.
    bool IsAllowed(std::int32_t type) const;
    const Types& GetTypes(bool allowed) const;

private:
    CStaticObjectFilter();
    void AddAllowed(std::int32_t type);

    Types m_registeredTypes;
    Types m_allowedTypes;
};

}  // namespace Brix::Common::Replication
