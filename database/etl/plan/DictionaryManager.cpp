/*
 * Keeps shared dictionaries in one map keyed by table and column name, so Find returns the same
 * object that Set stored.
 */
#include "database/etl/plan/DictionaryManager.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::shared_ptr<CAbstractDictionary> CDictionaryManager::Find(const std::string& table,
                                                              const std::string& column) const
{
    const auto found = m_dictionaries.find({table, column});
    return found == m_dictionaries.end() ? nullptr : found->second;
}

void CDictionaryManager::Set(const std::string& table, const std::string& column,
                             const std::shared_ptr<CAbstractDictionary>& dictionary)
{
    // Replacing an entry leaves holders of the earlier pointer with their old dictionary.
    m_dictionaries[{table, column}] = dictionary;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
