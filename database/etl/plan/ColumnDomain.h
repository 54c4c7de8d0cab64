#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class CAbstractDictionary;

/// The table columns whose values must share one dictionary.
struct CColumnDomain
{
    struct Source
    {
        std::shared_ptr<AbstractTable> table;
        std::string columnName;
    };

    std::vector<Source> sources;
    std::shared_ptr<CAbstractDictionary> dictionary;
    /// The node that made the domain; empty for a merged one.
    std::string nodeName;
    std::string columnName;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
