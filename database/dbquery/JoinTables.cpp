/*
 * Builds a join tree and renders it as the SQL text that follows FROM. The Join methods append to
 * an ordered list in which each entry holds a left table and the tables joined to it, while
 * conditions and restrictions go into maps keyed by the joined table's qualifier. ToSQLString
 * walks that list, writes the first entry's left table as the root, and has OnText combine join
 * keys, condition and restrictions for each join. Tables are held as plain pointers, so they must
 * outlive the tree.
 */
#include "database/dbquery/JoinTables.h"

#include <stdexcept>

namespace Brix::Database::Common::DBQuery
{

namespace
{
// The name immediately followed by the alias: the key of written tables and
// of nested join groups.
std::string TableKey(const CTable& table)
{
    return table.GetName() + table.GetAlias();
}

void AppendAlias(CSqlText& text, const CTable& table)
{
    if (!table.GetAlias().empty())
        text.AppendText(" AS ").AppendString(table.GetAlias());
}
}  // namespace

// Types are stored unchecked when a join is added, so a bad number throws only when the tree is
// rendered.
std::string JoinTypeToString(std::int32_t type)
{
    switch (type)
    {
        case INNER:
            return " JOIN ";
        case LEFT_OUTER:
            return " LEFT OUTER JOIN ";
        case RIGHT_OUTER:
            return " RIGHT OUTER JOIN ";
        case FULL_OUTER:
            return " FULL OUTER JOIN ";
        default:
            throw std::logic_error("Undefined join type");
    }
}

CJoin::CJoin()
{
    m_joinConditions.max_load_factor(1.0f);
    m_tableRestrictions.max_load_factor(1.0f);
}

// The base drops the restriction; only a class that overrides this keeps it.
void CJoin::AddTableRestriction(const CTable*, const CRefPtr<CRestriction>&) {}

// A join is filed under the first entry whose left table has the same name; aliases are not
// compared. Entry order is the order in which rendering visits the joins.
void CJoinTables::AddJoin(const CTable* left, const CTable* table, std::int32_t type)
{
    // Without a left table, the table opens an entry of its own and the join type is ignored. As
    // the first entry it becomes the FROM root.
    if (!left)
    {
        m_joinList.push_back({table, {}});
        return;
    }
    for (auto& entry : m_joinList)
    {
        if (entry.leftTable->GetName() == left->GetName())
        {
            entry.joins.emplace_back(table, type);
            return;
        }
    }
    m_joinList.push_back({left, {{table, type}}});
}

// A second condition for the same qualifier replaces the first, unlike AddTableRestriction, which
// accumulates. OnText calls through the pointer unchecked, so it must not be null.
void CJoinTables::SetJoinCondition(const CTable* table, const CRefPtr<CRestriction>& condition)
{
    m_joinConditions[table->Qualifier()] = condition;
}

CJoinTables& CJoinTables::Join(const CTable* left, const CTable* table, std::int32_t type)
{
    AddJoin(left, table, type);
    currentTable = table;
    return *this;
}

// Successive calls form a chain, because each join moves currentTable. On a new tree, calls with
// A, B and C make A the root, join B to A, then join C to B.
CJoinTables& CJoinTables::JoinFromCurrent(const CTable* table, std::int32_t type)
{
    return Join(currentTable, table, type);
}

CJoinTables& CJoinTables::JoinWithCondition(const CTable* left, const CTable* table,
                                            const CRefPtr<CRestriction>& condition, std::int32_t type)
{
    AddJoin(left, table, type);
    SetJoinCondition(table, condition);
    currentTable = table;
    return *this;
}

CJoinTables& CJoinTables::JoinFromCurrentWithCondition(const CTable* table,
                                                       const CRefPtr<CRestriction>& condition,
                                                       std::int32_t type)
{
    return JoinWithCondition(currentTable, table, condition, type);
}

// The AND group is created on the first restriction for a qualifier. It is written only if a join
// brings in a table with that qualifier, since OnText is the only reader.
void CJoinTables::AddTableRestriction(const CTable* table, const CRefPtr<CRestriction>& restriction)
{
    auto& group = m_tableRestrictions[table->Qualifier()];
    if (!group)
        group = CRefPtr<CRestrictionLogical>(new CRestrictionLogical(RT_AND));
    group->Add(restriction);
}

std::vector<const CTable*> CJoinTables::GetTables() const
{
    std::vector<const CTable*> tables;
    std::set<std::pair<std::string, std::string>> seen;
    const auto add = [&](const CTable* table)
    {
        if (seen.emplace(table->GetName(), table->GetAlias()).second)
            tables.push_back(table);
    };
    for (const auto& entry : m_joinList)
    {
        add(entry.leftTable);
        for (const auto& join : entry.joins)
            add(join.first);
    }
    return tables;
}

// Compares addresses, so a second object with the same name and alias as a listed table gives
// false.
bool CJoinTables::HasTable(const CTable* table) const
{
    for (const CTable* listed : GetTables())
        if (listed == table)
            return true;
    return false;
}

// An override applies only if its table is one of the two sides of this join; otherwise the column
// is returned unchanged.
std::string CJoinTables::OverriddenColumn(const std::string& column, const CTable* left,
                                          const CTable* joined) const
{
    const auto found = joinColumnOverrides.find(column);
    if (found != joinColumnOverrides.end() && (found->second.first == left || found->second.first == joined))
        return found->second.second;
    return column;
}

CSqlText CJoinTables::OnText(const CSQLDialect& dialect, const JoinEntry& entry, const CTable* joined,
                             const std::string& leftQualifier, const std::string& joinedQualifier) const
{
    CSqlText on;
    on.AppendText(" ON ");
    bool first = true;
    const auto separate = [&]
    {
        if (!first)
            on.AppendText(" AND ");
        first = false;
    };
    // Keys bound by only one side are skipped. With qualifiers a and b sharing a key bound to id
    // and a_id, the text is " ON b.a_id=a.id". Overrides are looked up with these same qualifiers,
    // which come from the dialect.
    const auto& leftKeys = entry.leftTable->GetJoinKeys();
    for (const auto& [key, column] : joined->GetJoinKeys())
    {
        const auto leftKey = leftKeys.find(key);
        if (leftKey == leftKeys.end())
            continue;
        separate();
        on.AppendString(OverriddenColumn(joinedQualifier + "." + column, entry.leftTable, joined))
            .AppendChar('=')
            .AppendString(OverriddenColumn(leftQualifier + "." + leftKey->second, entry.leftTable, joined));
    }
    const auto condition = m_joinConditions.find(joined->Qualifier());
    if (condition != m_joinConditions.end())
    {
        separate();
        on.AppendSql(condition->second->ToSQLString(dialect));
    }
    const auto group = m_tableRestrictions.find(joined->Qualifier());
    if (group != m_tableRestrictions.end())
    {
        separate();
        on.AppendSql(group->second->ToSQLString(dialect));
    }
    return on;
}

CSqlText CJoinTables::ToSQLString(const CSQLDialect& dialect) const
{
    CSqlText result;
    if (m_joinList.empty())
        return result;
    // Holds the tables written by name so far, so that none is written twice. Derived tables and
    // nested groups are not recorded.
    std::set<std::string> written;
    CSqlText deferred;

    const CTable& root = *m_joinList.front().leftTable;
    if (root.GetKind() == CTable::kDerivedTable)
        result.AppendChar('(').AppendSql(root.GetDerivedSql()).AppendChar(')');
    else
    {
        result.AppendString(dialect.GetTableName(root));
        written.insert(TableKey(root));
    }
    AppendAlias(result, root);

    for (const auto& entry : m_joinList)
    {
        const std::string leftQualifier = dialect.GetTableReference(*entry.leftTable);
        bool outer = false;
        for (const auto& [joined, type] : entry.joins)
        {
            // Stays set for the rest of the entry, so a late table is deferred once this or an
            // earlier join of the entry is a left outer one.
            if (type == LEFT_OUTER)
                outer = true;
            CSqlText join;
            join.AppendString(JoinTypeToString(type));
            const CTable* writtenTable = joined;
            bool mayBeLate = true;
            const auto nested = nestedJoins.find(TableKey(*joined));
            // A derived table takes precedence over a nested group registered under the same key.
            if (joined->GetKind() == CTable::kDerivedTable)
                join.AppendChar('(').AppendSql(joined->GetDerivedSql()).AppendChar(')');
            else if (nested != nestedJoins.end())
            {
                // The group's own text carries its aliases, so none is added after the
                // parenthesis, and a group is never deferred.
                join.AppendChar('(').AppendSql(nested->second->ToSQLString(dialect)).AppendChar(')');
                writtenTable = nullptr;
                mayBeLate = false;
            }
            else if (written.count(TableKey(*joined)))
            {
                // The table is in the FROM text already: the entry's left
                // table is written in its place.
                writtenTable = entry.leftTable;
                join.AppendString(dialect.GetTableName(*writtenTable));
                written.insert(TableKey(*writtenTable));
            }
            else
            {
                written.insert(TableKey(*joined));
                join.AppendString(dialect.GetTableName(*joined));
            }
            if (writtenTable)
                AppendAlias(join, *writtenTable);
            // The ON text still names the entry's left table and the joined table, even when the
            // left one was written. With entries A joining B and then C joining B, the second join
            // writes C, as B is already present.
            join.AppendSql(OnText(dialect, entry, joined, leftQualifier, dialect.GetTableReference(*joined)));
            if (mayBeLate && outer && lateJoins.count(joined))
                deferred.AppendSql(join);
            else
                result.AppendSql(join);
        }
    }
    // Deferred joins keep their relative order across all entries.
    result.AppendSql(deferred);
    return result;
}

}  // namespace Brix::Database::Common::DBQuery
