/*
 * Assembles a SELECT from the descriptor's fields in fixed clause order, with computed items ahead
 * of aliased ones. The optional clauses bring their own trailing blank, so the next one can be
 * appended whichever came before. The fields must be complete before the first call, because its
 * text is final.
 */
#include "database/cleanup/CleanupTableDescriptor.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

std::string CCleanupTableDescriptor::GetSelectStatement(DatabaseType databaseType)
{
    if (cachedStatement)
        return *cachedStatement;

    std::string sql = "SELECT ";
    if (databaseType == DatabaseType::MSSQL && rowLimit)
        sql += "TOP(" + *rowLimit + ") ";

    // Shared by both loops, so a comma also separates the last computed item from the first
    // aliased one.
    bool anyItem = false;
    for (const ComputedSelectItem& item : computedSelectItems)
    {
        if (anyItem)
            sql += ", ";
        sql += item.text(databaseType);
        anyItem = true;
    }
    for (const AliasedSelectItem& item : aliasedSelectItems)
    {
        if (anyItem)
            sql += ", ";
        sql += item.expression + " AS " + item.alias;
        anyItem = true;
    }
    if (anyItem)
        sql += " ";

    if (fromTable)
        sql += "FROM " + *fromTable + " AS " + fromAlias + " ";
    for (const Join& join : joins)
        sql += (join.kind == 1 ? "JOIN " : "LEFT JOIN ") + join.table + " AS " + join.alias + " ON " +
               (join.on ? join.on->ToString() : std::string()) + " ";
    if (where)
        sql += "WHERE " + where->ToString() + " ";
    if (groupBy)
    {
        sql += "GROUP BY " + *groupBy + " ";
        if (having)
            sql += "HAVING " + having->ToString() + " ";
    }
    if (!orderBy.empty())
    {
        sql += "ORDER BY ";
        // The comma precedes each later entry: "a" and "b DESC" give "ORDER BY a ,b DESC ".
        for (std::size_t k = 0; k < orderBy.size(); ++k)
            sql += (k > 0 ? "," : "") + orderBy[k] + " ";
    }
    if (databaseType == DatabaseType::MySQL && rowLimit)
        sql += "LIMIT " + *rowLimit;

    cachedStatement = sql;
    return sql;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
