/*
 * Keeps the columns and join keys of a table and builds qualified column names from them. Columns
 * get numbers on registration, and join keys point to column names, not numbers. Registration has
 * to come before QualifiedCol, which throws for a column it does not know.
 */
#include "database/dbquery/Table.h"

#include <stdexcept>

namespace Brix::Database::Common::DBQuery
{

CTable::CTable(std::string name, std::string alias)
    : CTable(std::move(name), std::move(alias), kOrdinaryTable)
{
}

CTable::CTable(std::string name, std::string alias, std::int32_t kind)
    : m_name(std::move(name)), m_alias(std::move(alias)), m_kind(kind)
{
}

CTable::~CTable() = default;

const std::string& CTable::GetName() const
{
    return m_name;
}

CSqlText CTable::GetDerivedSql() const
{
    return {};
}

std::pair<std::int32_t, bool> CTable::RegisterColumn(const std::string& column)
{
    const std::int32_t found = FindColumn(column);
    if (found >= 0)
        return {found, true};
    // Numbers start at 0 and are not reused, so a caller may keep them: registering id, name, id
    // answers 0, 1 and then 0 again with true.
    const std::int32_t number = m_nextColumn++;
    m_columns.emplace(number, column);
    return {number, false};
}

void CTable::AddColumn(const std::string& column, const std::string& joinKey)
{
    RegisterColumn(column);
    if (joinKey.empty())
        return;
    // emplace leaves an existing entry alone and returns it, so binding a key again to the same
    // column is accepted and only a different column throws.
    const auto [bound, inserted] = m_joinKeys.emplace(joinKey, column);
    if (!inserted && bound->second != column)
        throw std::runtime_error(
            "CTable::AddColumn(): joined column '" + joinKey + "' was already assigned to column '" +
            bound->second + "'. It is not possible to reasign joined colum '" + joinKey +
            "' to new column '" + column + "'. Table: " + GetName() + ", column: " + column);
}

void CTable::AddColumn(const std::string& column, const std::vector<std::string>& joinKeys)
{
    // Later passes find the column already registered. If one key throws, the keys before it stay
    // bound.
    for (const auto& key : joinKeys)
        AddColumn(column, key);
}

bool CTable::HasColumn(const std::string& column) const
{
    return FindColumn(column) >= 0;
}

std::int32_t CTable::FindColumn(const std::string& column) const
{
    // A linear search by name. The map's order is unspecified, but RegisterColumn admits each name
    // once, so at most one entry matches.
    for (const auto& [number, name] : m_columns)
        if (name == column)
            return number;
    return -1;
}

const std::string& CTable::ColumnName(std::int32_t number) const
{
    return m_columns.at(number);
}

std::string CTable::QualifiedCol(std::int32_t number) const
{
    return Qualifier() + "." + ColumnName(number);
}

std::string CTable::QualifiedCol(const std::string& column) const
{
    if (!HasColumn(column))
        throw std::runtime_error("CTable::QualifiedCol(): Table '" + GetName() +
                                 "' doesn't contain column '" + column + "'.");
    return Qualifier() + "." + column;
}

CDerivedTable::CDerivedTable(const CSqlText& innerSql, std::string name, std::string alias)
    : CTable(std::move(name), std::move(alias), kDerivedTable), m_innerSql(innerSql)
{
}

CSqlText CDerivedTable::GetDerivedSql() const
{
    return m_innerSql;
}

}  // namespace Brix::Database::Common::DBQuery
