#pragma once

#include <map>
#include <set>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The fixed catalogue of tables and views, with their known columns, that
/// every ETL plan run is given. Filled by the constructor and never changed,
/// so a run reads it without a lock. Names compare by their bytes.
class CTableManager
{
public:
    CTableManager();

    /// The columns of `name`, or null when the catalogue does not know it.
    const std::set<std::string>* FindColumns(const std::string& name) const;
    const std::map<std::string, std::set<std::string>>& Tables() const { return m_tables; }

private:
    std::map<std::string, std::set<std::string>> m_tables;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
