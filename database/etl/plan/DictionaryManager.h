#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CAbstractDictionary;

/// The engine's registry of shared dictionaries by (database table name,
/// column name); the scan operators add, replace and look them up. Lives as
/// long as its engine.
class CDictionaryManager
{
public:
    /// The dictionary of the column, or null when none is registered.
    std::shared_ptr<CAbstractDictionary> Find(const std::string& table, const std::string& column) const;
    /// Adds or replaces the column's dictionary.
    void Set(const std::string& table, const std::string& column,
             const std::shared_ptr<CAbstractDictionary>& dictionary);

private:
    std::map<std::pair<std::string, std::string>, std::shared_ptr<CAbstractDictionary>> m_dictionaries;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
