/*
 * Builds the drop and the create statement of a temporary table once, in the constructor, so the
 * getters just hand out finished text. Both engines share the column list and differ in the frame
 * around it. Names and types are copied in verbatim.
 */
#include "database/reportprefilter/TableStatementsCreator.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// Column id of type INT with key id gives "id INT, PRIMARY KEY (id)"; an empty key adds no clause.
std::string ColumnsText(const SmallTableDef& table)
{
    std::string text;
    for (const auto& [name, type] : table.columns)
        text += (text.empty() ? "" : ", ") + name + " " + type;
    if (!table.primaryKey.empty())
    {
        std::string key;
        for (const auto& column : table.primaryKey)
            key += (key.empty() ? "" : ", ") + column;
        text += ", PRIMARY KEY (" + key + ")";
    }
    return text;
}

}  // namespace

CTableStatementsCreator::CTableStatementsCreator(const SmallTableDef& table, DatabaseType databaseType)
{
    switch (databaseType)
    {
        case DatabaseType::MSSQL:
            // The # makes the table session-local in tempdb, so the existence check looks there.
            m_drop = "IF OBJECT_ID('tempdb.dbo.#" + table.name + "') IS NOT NULL DROP TABLE dbo.#" +
                     table.name + ";";
            m_create = "CREATE TABLE dbo.#" + table.name + " (" + ColumnsText(table) + ");";
            break;
        case DatabaseType::MySQL:
            // A DROP TABLE without TEMPORARY commits the open transaction on
            // MySQL; the table is always a temporary one.
            m_drop = "DROP TEMPORARY TABLE IF EXISTS " + table.name + ";";
            // IF NOT EXISTS keeps an existing table with its rows, so emptiness depends on running
            // the drop first.
            m_create =
                "CREATE TEMPORARY TABLE IF NOT EXISTS " + table.name + " (" + ColumnsText(table) + ");";
            break;
        default:
            throw std::runtime_error(
                "CTableStatementsCreator:CTableStatementsCreator(): Cannot create table "
                "statement for unknown database type.");
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
