#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/dbquery/Restriction.h"
#include "database/dbquery/Table.h"

namespace Brix::Database::Common::DBQuery
{

enum JoinType : std::int32_t
{
    INNER = 0,
    LEFT_OUTER = 1,
    RIGHT_OUTER = 2,
    FULL_OUTER = 3,
};

/// The join keyword of a type (" JOIN ", " LEFT OUTER JOIN ", ...); throws
/// "Undefined join type" for any other number.
std::string JoinTypeToString(std::int32_t type);

/// Base of the join tree: the explicit join condition and the AND group of
/// restrictions of each joined table, keyed by the table's qualifier.
class CJoin : public CRefCount
{
public:
    CJoin();

    virtual CSqlText ToSQLString(const CSQLDialect& dialect) const = 0;
    virtual bool HasTable(const CTable* table) const = 0;
    virtual void AddTableRestriction(const CTable* table, const CRefPtr<CRestriction>& restriction);
    virtual std::vector<const CTable*> GetTables() const = 0;

protected:
    std::unordered_map<std::string, CRefPtr<CRestriction>> m_joinConditions;
    std::unordered_map<std::string, CRefPtr<CRestrictionLogical>> m_tableRestrictions;
};

/// The tables of one SELECT and the joins between them, rendered into the
/// text after " FROM ". Each ON condition is derived from the join keys that
/// both tables bind (one equality per common key, in key order), followed by
/// the joined table's explicit condition and restriction group. Tables are
/// not owned; rendering leaves the tree unchanged.
class CJoinTables : public CJoin
{
public:
    struct JoinEntry
    {
        const CTable* leftTable;
        std::vector<std::pair<const CTable*, std::int32_t>> joins;
    };

    CJoinTables() = default;

    CJoinTables& Join(const CTable* left, const CTable* table, std::int32_t type);
    CJoinTables& JoinFromCurrent(const CTable* table, std::int32_t type);
    CJoinTables& JoinWithCondition(const CTable* left, const CTable* table,
                                   const CRefPtr<CRestriction>& condition, std::int32_t type);
    CJoinTables& JoinFromCurrentWithCondition(const CTable* table, const CRefPtr<CRestriction>& condition,
                                              std::int32_t type);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
    /// True when GetTables lists this very object.
    bool HasTable(const CTable* table) const override;
    /// Adds the restriction to the AND group of the table's qualifier.
    void AddTableRestriction(const CTable* table, const CRefPtr<CRestriction>& restriction) override;
    /// The distinct tables (by name and alias) in the order of first use.
    std::vector<const CTable*> GetTables() const override;

    const std::vector<JoinEntry>& GetJoinList() const { return m_joinList; }

    /// Nested join groups, keyed by a table's name immediately followed by
    /// its alias: a join that brings in that table writes the group in
    /// parentheses in its place.
    std::map<std::string, std::shared_ptr<CJoinTables>> nestedJoins;
    /// Qualified column ("qualifier.column") to (the table whose joins the
    /// override concerns, the text written in its place in derived ON
    /// conditions).
    std::map<std::string, std::pair<const CTable*, std::string>> joinColumnOverrides;
    /// Tables whose left outer joins are written after every other join.
    std::set<const CTable*> lateJoins;
    /// The table from which JoinFromCurrent joins; each join sets it.
    const CTable* currentTable = nullptr;

private:
    void AddJoin(const CTable* left, const CTable* table, std::int32_t type);
    void SetJoinCondition(const CTable* table, const CRefPtr<CRestriction>& condition);
    /// The ON text of a join of the table to the entry's left table.
    CSqlText OnText(const CSQLDialect& dialect, const JoinEntry& entry, const CTable* joined,
                    const std::string& leftQualifier, const std::string& joinedQualifier) const;
    std::string OverriddenColumn(const std::string& column, const CTable* left, const CTable* joined) const;

    std::vector<JoinEntry> m_joinList;
};

}  // namespace Brix::Database::Common::DBQuery
