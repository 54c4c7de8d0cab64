#pragma once

#include <boost/function.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/queryobjects/Condition.h"

class otl_nocommit_stream;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// An object that a statement descriptor keeps alive for its callers; the
/// rendering never reads it.
class ICleanupAuxiliaryObject
{
public:
    virtual ~ICleanupAuxiliaryObject() = default;
};

/// One SELECT statement, typically used as a derived table. Built by its user
/// on the stack, filled, rendered and destroyed within one operation; it owns
/// its conditions and auxiliary objects.
class CCleanupTableDescriptor
{
public:
    /// A select item whose text depends on the engine.
    struct ComputedSelectItem
    {
        std::unique_ptr<ICleanupAuxiliaryObject> object;
        boost::function<std::string(DatabaseType)> text;
    };
    struct Join
    {
        /// 1 is an inner join, any other value a left join.
        std::int32_t kind = 1;
        QueryObjects::ConditionPtr on;
        std::string alias;
        std::string table;
    };
    struct AliasedSelectItem
    {
        std::string alias;
        std::string expression;
    };

    /// The SELECT text for the engine: TOP(n) on SQL Server and LIMIT n on
    /// MySQL for a row limit, neither for another engine. The first rendering
    /// is kept and returned for every later call, whatever the engine or the
    /// fields then. A computed item without a text function throws the
    /// function library's empty-call error and keeps nothing.
    std::string GetSelectStatement(DatabaseType databaseType);

    /// Filled by callers that read the result rows; not read by the rendering.
    std::function<void(otl_nocommit_stream&)> rowCallback;
    std::vector<ComputedSelectItem> computedSelectItems;
    std::vector<std::unique_ptr<ICleanupAuxiliaryObject>> auxiliaryObjects;
    QueryObjects::ConditionPtr where;
    /// The FROM clause is written only when set.
    std::optional<std::string> fromTable;
    std::string fromAlias;
    /// Written only together with GROUP BY.
    QueryObjects::ConditionPtr having;
    std::vector<Join> joins;
    std::optional<std::string> rowLimit;
    std::vector<std::string> orderBy;
    std::vector<AliasedSelectItem> aliasedSelectItems;
    std::optional<std::string> cachedStatement;
    /// The whole GROUP BY list as one text.
    std::optional<std::string> groupBy;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
