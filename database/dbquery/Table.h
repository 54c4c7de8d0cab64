#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/dbquery/SqlText.h"

namespace Brix::Database::Common::DBQuery
{

/// One table, view or sub-select as the query builder sees it: the name the
/// statement writes, the alias that qualifies its columns, its kind, the
/// columns that queries may read (numbered in registration order) and the
/// join keys through which the join tree links it to other tables. Not
/// reference counted: the report table catalogue (or the mapper that makes a
/// derived table) owns it. Names and keys compare byte for byte.
class CTable
{
public:
    static constexpr std::int32_t kOrdinaryTable = 0;
    static constexpr std::int32_t kDerivedTable = 1;
    static constexpr std::int32_t kTemporaryTable = 2;
    static constexpr std::int32_t kGlobalTemporaryTable = 3;

    CTable(std::string name, std::string alias);
    CTable(std::string name, std::string alias, std::int32_t kind);
    virtual ~CTable();

    virtual const std::string& GetName() const;
    /// The SQL that defines the table; empty for a stored table.
    virtual CSqlText GetDerivedSql() const;

    const std::string& GetAlias() const { return m_alias; }
    std::int32_t GetKind() const { return m_kind; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    /// The alias when it is not empty, else the name.
    const std::string& Qualifier() const { return m_alias.empty() ? m_name : m_alias; }

    /// (number, already registered) of the column; a new name takes the next number.
    std::pair<std::int32_t, bool> RegisterColumn(const std::string& column);
    /// Registers the column and, for a non-empty key, binds the join key to
    /// it. Throws when the key is bound to another column already (the
    /// column stays registered, the binding unchanged).
    void AddColumn(const std::string& column, const std::string& joinKey);
    /// The single-key form for each key in order; an empty list registers nothing.
    void AddColumn(const std::string& column, const std::vector<std::string>& joinKeys);
    bool HasColumn(const std::string& column) const;
    /// The number of a registered column, or -1.
    std::int32_t FindColumn(const std::string& column) const;
    /// The name of a registered number; throws std::out_of_range otherwise.
    const std::string& ColumnName(std::int32_t number) const;
    /// Qualifier, "." and the column name of the number.
    std::string QualifiedCol(std::int32_t number) const;
    /// Qualifier, "." and the name of a registered column; throws otherwise.
    std::string QualifiedCol(const std::string& column) const;
    /// Join key to the column that carries it, ordered by key.
    const std::map<std::string, std::string>& GetJoinKeys() const { return m_joinKeys; }

private:
    std::string m_name;
    std::string m_alias;
    std::int32_t m_kind;
    std::map<std::string, std::string> m_joinKeys;
    std::int32_t m_nextColumn = 0;
    std::unordered_map<std::int32_t, std::string> m_columns;
};

/// A sub-select used as a table: kind 1, written by the join tree as "(" +
/// its inner statement + ")". It registers no columns and binds no keys; its
/// columns are addressed by raw SQL text.
class CDerivedTable : public CTable
{
public:
    CDerivedTable(const CSqlText& innerSql, std::string name, std::string alias);

    /// A copy of the inner statement, its value fragments shared.
    CSqlText GetDerivedSql() const override;

private:
    CSqlText m_innerSql;
};

}  // namespace Brix::Database::Common::DBQuery
