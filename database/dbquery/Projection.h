#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/dbquery/SQLDialect.h"
#include "database/dbquery/SqlText.h"
#include "database/dbquery/Table.h"

namespace Brix::Database::Common::DBQuery
{

/// An expression node of a select list, GROUP BY, ORDER BY or paging
/// clause. Columns are named by a catalogue table (not owned) and the number
/// under which it registered the column, and qualified by the table's alias
/// or name. Rendering leaves the node unchanged.
class CProjection : public CRefCount
{
public:
    virtual CSqlText ToSQLString(const CSQLDialect& dialect) const = 0;
    /// The projection's alias; empty for all but CProjectionAlias.
    virtual std::string GetAlias() const { return {}; }

protected:
    std::vector<CRefPtr<CProjection>> m_children;
};

/// qualifier "." column
class CProjectionColumn : public CProjection
{
public:
    CProjectionColumn(const CTable* table, std::int32_t column);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

protected:
    /// Qualifier, "." and column name; throws "<owner>::ToSQLString(): table is NULL." without a table.
    void AppendColumn(CSqlText& text, const char* owner) const;
    static void AppendDirection(CSqlText& text, bool ascending);

    const CTable* m_table;
    std::int32_t m_column;
};

/// qualifier "." column, then " ASC" or " DESC"
class CProjectionOrderedColumn : public CProjectionColumn
{
public:
    CProjectionOrderedColumn(const CTable* table, std::int32_t column, bool ascending);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

protected:
    bool m_ascending;
};

/// An ordered column named by text (never compared with the table's columns).
class CProjectionOrderedColumn2 : public CProjectionColumn
{
public:
    CProjectionOrderedColumn2(const CTable* table, std::string column, bool ascending);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    bool m_ascending;
    std::string m_columnName;
};

/// An ordered column with an optional " COLLATE " clause.
class CProjectionCollateOrderedColumn : public CProjectionColumn
{
public:
    CProjectionCollateOrderedColumn(const CTable* table, std::int32_t column, std::string collation,
                                    bool ascending);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    std::string m_collation;
    bool m_ascending;
};

/// qualifier "." the stored column name
class CProjectionColumnByName : public CProjection
{
public:
    CProjectionColumnByName(const CTable* table, std::string column);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    const CTable* m_table;
    std::string m_column;
};

/// An alias, then " ASC" or " DESC"
class CProjectionOrderByAlias : public CProjection
{
public:
    CProjectionOrderByAlias(std::string alias, bool ascending);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    std::string m_alias;
    bool m_ascending;
};

/// " COUNT(" [DISTINCT] column or child ")"
class CProjectionCount : public CProjection
{
public:
    CProjectionCount(const CTable* table, std::int32_t column, bool distinct);
    CProjectionCount(const CRefPtr<CProjection>& child, bool distinct);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    const CTable* m_table;
    std::int32_t m_column;
    bool m_distinct;
};

/// " COUNT(*)"
class CProjectionRowCount : public CProjection
{
public:
    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
};

/// The members' texts separated by "," (the aggregates bring their own space).
class CProjectionList : public CProjection
{
public:
    CProjectionList& Add(const CRefPtr<CProjection>& projection);
    std::size_t Size() const { return m_children.size(); }

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
};

/// " <FN>(" qualifier "." column ")" for MAX, MIN, SUM and AVG.
class CProjectionAggregate : public CProjection
{
public:
    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

protected:
    CProjectionAggregate(const char* function, const char* owner, const CTable* table, std::int32_t column);

private:
    const char* m_function;
    const char* m_owner;
    const CTable* m_table;
    std::int32_t m_column;
};

class CProjectionMax : public CProjectionAggregate
{
public:
    CProjectionMax(const CTable* table, std::int32_t column);
};

class CProjectionMin : public CProjectionAggregate
{
public:
    CProjectionMin(const CTable* table, std::int32_t column);
};

class CProjectionSum : public CProjectionAggregate
{
public:
    CProjectionSum(const CTable* table, std::int32_t column);
};

class CProjectionAvg : public CProjectionAggregate
{
public:
    CProjectionAvg(const CTable* table, std::int32_t column);
};

/// A pivot column: CAST(SUM(CASE WHEN column = v (or IN(v,...)) THEN result
/// ELSE 0 END) AS <64-bit integer>). The values are written as decimal text.
class CProjectionPivotedSum : public CProjection
{
public:
    CProjectionPivotedSum(const CTable* table, std::int32_t column, std::vector<std::int32_t> values,
                          std::string resultExpression);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    const CTable* m_table;
    std::int32_t m_column;
    std::vector<std::int32_t> m_values;
    std::string m_resultExpression;
};

/// A call of a database function over a column, with extra arguments written
/// as string literals of the dialect.
class CProjectionFn : public CProjection
{
public:
    CProjectionFn() = default;
    explicit CProjectionFn(std::string name);

    void SetName(const std::string& name) { m_name = name; }
    void SetColumn(const CTable* table, std::int32_t column);
    void AddArgument(const Brix::Common::Reports::CValue& value, const BindType& bindType);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    const CTable* m_table = nullptr;
    std::int32_t m_column = 0;
    std::string m_name;
    std::vector<std::pair<Brix::Common::Reports::CValue, BindType>> m_arguments;
};

/// The paging clause: the dialect's text for the offset and row count (-1:
/// no row limit).
class CProjectionOffset : public CProjection
{
public:
    CProjectionOffset(std::int64_t offset, std::int64_t rowCount);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    std::int64_t m_offset;
    std::int64_t m_rowCount;
};

/// The child, then " ASC" or " DESC"
class CProjectionOrderBy : public CProjection
{
public:
    CProjectionOrderBy(const CRefPtr<CProjection>& child, bool ascending);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    bool m_ascending;
};

/// The child, then " AS " and the alias
class CProjectionAlias : public CProjection
{
public:
    CProjectionAlias(const CRefPtr<CProjection>& child, std::string alias);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
    std::string GetAlias() const override { return m_alias; }

private:
    std::string m_alias;
};

/// CASE [operand] WHEN ... THEN ... [ELSE ...] END [AS alias]; branches in
/// byte-wise order of their condition texts. All pieces are SQL text.
class CCase : public CProjection
{
public:
    /// Inserts or replaces the branch of the condition; sets the else text.
    CCase& When(const std::string& condition, const std::string& result, const std::string& elseResult);
    void SetOperand(const std::string& operand) { m_operand = operand; }
    void SetAlias(const std::string& alias) { m_alias = alias; }

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    std::map<std::string, std::string> m_branches;
    std::string m_else;
    std::string m_operand;
    std::string m_alias;
};

/// A raw SQL text, taken over whole (value fragments included).
class CProjectionString : public CProjection
{
public:
    explicit CProjectionString(const std::string& text) : m_text(text) {}
    explicit CProjectionString(const CSqlText& text) : m_text(text) {}

    CSqlText ToSQLString(const CSQLDialect&) const override { return m_text; }

private:
    CSqlText m_text;
};

}  // namespace Brix::Database::Common::DBQuery
