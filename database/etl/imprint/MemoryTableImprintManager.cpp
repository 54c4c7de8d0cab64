/*
 * Builds one imprint per known text dimension table and looks them up by table name. The set of
 * tables is fixed in the constructor; later calls only change what the imprints hold. The manager
 * and its imprints lock the same mutex, so code that holds it must not call a public method of an
 * imprint.
 */
#include "database/etl/imprint/MemoryTableImprintManager.h"

#include <array>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

const std::array<const char*, 7> kTextDimensionTables = {"tbld_application_identifier",
                                                         "tbld_apps_installed_status_name",
                                                         "tbld_apps_installed_status_vendor",
                                                         "tbld_threatname",
                                                         "tbld_username",
                                                         "tbld_processname",
                                                         "tbld_remote_host"};

}  // namespace

bool IsTextDimensionTable(const std::string& tableName)
{
    for (const char* name : kTextDimensionTables)
        if (tableName == name)
            return true;
    return false;
}

CMemoryTableImprintManager::CMemoryTableImprintManager() : m_lock(std::make_shared<std::mutex>())
{
    for (const char* name : kTextDimensionTables)
        m_imprints.emplace(name, std::make_shared<CMemoryTableInprint>(name, m_lock));
}

std::shared_ptr<CMemoryTableInprint> CMemoryTableImprintManager::Find(const std::string& tableName) const
{
    // Guards only the lookup; the returned imprint takes the same lock again for each of its own
    // operations.
    const std::lock_guard guard(*m_lock);
    const auto found = m_imprints.find(tableName);
    return found == m_imprints.end() ? nullptr : found->second;
}

std::uint64_t CMemoryTableImprintManager::GetMemoryUsed() const
{
    const std::lock_guard guard(*m_lock);
    std::uint64_t bytes = 0;
    // Reads m_pairs directly, because PairCount would lock the mutex already held here.
    for (const auto& [name, imprint] : m_imprints)
        bytes += 8 * imprint->m_pairs.size();
    return bytes;
}

void CMemoryTableImprintManager::Clear()
{
    const std::lock_guard guard(*m_lock);
    // Only the pairs go; the imprint objects stay, so pointers from earlier Find calls remain
    // valid.
    for (const auto& [name, imprint] : m_imprints)
        imprint->m_pairs.clear();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
