#pragma once

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The in-memory access hierarchy of groups and computers. The database
/// builder makes two when it creates the mappers: the first stands alone,
/// the second is made over the first and is the one that the client-trigger
/// mapper keeps.
class CHierarchyMap
{
public:
    CHierarchyMap() = default;
    /// A map over `primary`, which must outlive it.
    explicit CHierarchyMap(CHierarchyMap& primary);
    CHierarchyMap(const CHierarchyMap&) = delete;
    CHierarchyMap& operator=(const CHierarchyMap&) = delete;

    /// The map this one was made over; empty for a map that stands alone.
    CHierarchyMap* GetPrimary() const { return m_primary; }

private:
    CHierarchyMap* m_primary = nullptr;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
