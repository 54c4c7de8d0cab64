#pragma once

#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/queryobjects/Condition.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// An UPDATE of one table joined to other tables. It owns its ON and WHERE
/// conditions; the texts it points to belong to the caller and must outlive
/// the rendering.
struct CUpdateStatementDescriptor
{
    struct Assignment
    {
        std::string value;
        std::string column;
    };
    struct Join
    {
        /// An inner join when set, a left join otherwise.
        bool inner = true;
        QueryObjects::ConditionPtr on;
        const std::string* alias = nullptr;
        /// May itself be a parenthesised SELECT.
        const std::string* table = nullptr;
    };

    const std::string* table = nullptr;
    const std::string* alias = nullptr;
    /// At least one.
    std::vector<Assignment> assignments;
    std::vector<Join> joins;
    /// May be empty.
    QueryObjects::ConditionPtr where;
};

/// The UPDATE text for the engine, ended by ";": on SQL Server "UPDATE alias
/// SET ... FROM table AS alias" with the joins after it, on MySQL "UPDATE
/// table AS alias" with the joins before SET. Throws "Unknown db type" for
/// another engine before building anything.
std::string BuildUpdateFromJoinStatement(const CUpdateStatementDescriptor& descriptor,
                                         DatabaseType databaseType);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
