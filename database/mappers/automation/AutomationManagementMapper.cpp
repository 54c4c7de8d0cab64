/*
 * Sets up the mapper's connection and hierarchy pointers, answers existence questions from the
 * in-memory hierarchy through `Hierarchy()`, and turns a serialised configuration into a hash text
 * without touching mapper state.
 */
#include "database/mappers/automation/AutomationManagementMapper.h"

#include "database/hierarchy/HierarchyMap.h"
#include "pki/crypto/Sha1.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// `Hierarchy()` dereferences `hierarchyLookups` unchecked, so it must be non-null and outlive the
// mapper's lookups; the shared pointer keeps only its own map alive.
CAutomationManagementMapper::CAutomationManagementMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CHierarchyMap> hierarchy, CStaticObjectChangesMapper* changesMapper,
    CHierarchyMap* hierarchyLookups)
    : m_connection{databaseType, std::move(pool), changesMapper},
      m_hierarchy(std::move(hierarchy)),
      m_hierarchyLookups(hierarchyLookups)
{
}

CAutomationManagementMapper::~CAutomationManagementMapper() = default;

bool CAutomationManagementMapper::ComputerExists(const std::string& computer)
{
    return Hierarchy().ComputerExists(computer);
}

std::string CAutomationManagementMapper::ComputeConfigurationHash(const std::string& configuration)
{
    Brix::Pki::CSha1Context context;
    context.Init();
    context.Update(configuration.data(), configuration.size());
    context.Final();
    const std::uint8_t* digest = context.GetDigest();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(40);
    for (int i = 0; i < 20; ++i)
    {
        // High nibble first, so byte 0x3a gives "3" then "a"; leading zeros stay, which fixes the
        // length at 40.
        text.push_back(kDigits[digest[i] >> 4]);
        text.push_back(kDigits[digest[i] & 0x0f]);
    }
    return text;
}

bool CAutomationManagementMapper::IsHierarchyTarget(const std::string& uuid) const
{
    // The group lookup runs only when no computer matches.
    return Hierarchy().GetComputer(uuid) != nullptr || Hierarchy().GetGroupByUuidText(uuid) != nullptr;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
