#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#include "database/dialect/DatabaseType.h"
#include "database/etl/resource/ETLResource.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class COperator;
class CPlanNode;
class CDictionaryManager;
class CAbstractDictionary;

/// The dictionary a scan operator first bound to a column, by (operator
/// node name, column name).
using OperatorDictionaries =
    std::map<std::pair<std::string, std::string>, std::shared_ptr<CAbstractDictionary>>;

/// Tables ordered by the identity of their shared ownership.
using RegisteredTables =
    std::map<std::shared_ptr<AbstractTable>, std::int32_t, std::owner_less<std::shared_ptr<AbstractTable>>>;

/// What the operators use of the engine that runs their plan: its
/// connection, dialect, named resources and registered tables, and the
/// creation of operators for the sub-plans that an operator wires. One
/// engine runs one plan on one thread.
class IExecutorEngine
{
public:
    virtual ~IExecutorEngine() = default;

    virtual otl_connect* GetConnection() = 0;
    /// The optional second connection for INSERT statements; may be null.
    virtual otl_connect* GetWriteConnection() = 0;
    virtual DatabaseType GetDatabaseType() const = 0;
    virtual std::map<std::string, std::shared_ptr<CETLResource>>& GetResources() = 0;
    virtual RegisteredTables& GetRegisteredTables() = 0;
    virtual std::shared_ptr<CDictionaryManager> GetDictionaryManager() = 0;
    virtual OperatorDictionaries& GetOperatorDictionaries() = 0;
    /// Whether a scan may move a long identifier list of its WHERE fragment
    /// into a temporary table.
    virtual bool TemporaryTablesAllowed() const = 0;
    /// Whether the diff operator may hand its push-down filter to its scan.
    virtual bool ImprintsEnabled() const = 0;
    /// A new operator for a plan node, as the engine's factory makes them.
    virtual std::shared_ptr<COperator> CreateOperator(const std::shared_ptr<CPlanNode>& node) = 0;
};

/// The named resource as the class asked for.
template <class T>
std::shared_ptr<T> GetResource(IExecutorEngine& engine, const std::string& name)
{
    auto& resources = engine.GetResources();
    const auto found = resources.find(name);
    if (found == resources.end())
        throw std::runtime_error("cannot find resource '" + name + "'");
    auto resource = std::dynamic_pointer_cast<T>(found->second);
    if (!resource)
        throw std::runtime_error("cannot convert resource '" + name + "' to type '" + typeid(T).name() + "'");
    return resource;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
