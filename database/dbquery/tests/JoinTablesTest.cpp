/*
 * Checks the FROM text that a join tree renders, mostly by comparing whole strings for the MySQL
 * and SQL Server dialects. A test adds tables one after another, in some cases fills the tree's
 * public members for nested, late or overridden joins, and then renders it. The ON conditions come
 * from columns of the two joined tables that are bound to the same key string, so the keys in the
 * fixture decide the expected text. The tree is given plain pointers and hands the same pointers
 * back, so the tables have to outlive it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/dbquery/JoinTables.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;
using ::testing::ThrowsMessage;

// A catalogue table with columns bound to join keys.
class CKeyedTable : public CTable
{
public:
    // A pair holds the column's name and then its join key. The names may differ between tables,
    // only the keys have to match: computer_id and source_id are both bound to c_id, which gives
    // l.source_id=c.computer_id.
    CKeyedTable(std::string name, std::string alias, std::vector<std::pair<std::string, std::string>> keys)
        : CTable(std::move(name), std::move(alias))
    {
        for (const auto& [column, key] : keys)
            AddColumn(column, key);
    }
};

// A property node renders its text as it stands, so a complete condition such as g.kind = 1 fits
// into a single node.
CRefPtr<CRestriction> Raw(const std::string& text)
{
    return CRefPtr<CRestriction>(new CRestrictionProperty(text));
}

// GoogleTest builds a new fixture for every test, so the tables start out fresh, and as members
// they outlive the trees that the test bodies create.
struct JoinTablesTest : ::testing::Test
{
    const CSQLDialect mysql;
    const CMSSQLDialect mssql;
    // Shares g_id with groups, c_id with users and both keys with logs, so a join to logs gets two
    // equalities.
    CKeyedTable computers{"tbl_computers", "c", {{"computer_id", "c_id"}, {"group_id", "g_id"}}};
    CKeyedTable groups{"tbl_groups", "g", {{"id", "g_id"}}};
    CKeyedTable logs{"tbl_logs", "l", {{"source_id", "c_id"}, {"group_ref", "g_id"}}};
    // With an empty alias the table's own name qualifies its columns, as in tbl_users.owner_id.
    CKeyedTable users{"tbl_users", "", {{"owner_id", "c_id"}}};
};

TEST_F(JoinTablesTest, RootsAndEmptyTrees)
{
    CJoinTables empty;
    EXPECT_TRUE(empty.ToSQLString(mysql).IsEmpty());
    CJoinTables root;
    // The first table becomes the root. It has nothing to its left, so its join type leaves no
    // trace in the text.
    root.JoinFromCurrent(&computers, LEFT_OUTER);
    EXPECT_EQ(root.ToSQLString(mysql).ToString(), "tbl_computers AS c");
    EXPECT_EQ(root.ToSQLString(mssql).ToString(), "dbo.tbl_computers AS c");
}

TEST_F(JoinTablesTest, ConditionsComeFromSharedKeysThenConditionThenRestrictions)
{
    CJoinTables tree;
    // The second call joins to the table added just before it, here computers. Both keys match,
    // which gives two equalities linked by AND.
    tree.JoinFromCurrent(&computers, INNER).JoinFromCurrent(&logs, INNER);
    EXPECT_EQ(
        tree.ToSQLString(mysql).ToString(),
        "tbl_computers AS c JOIN tbl_logs AS l ON l.source_id=c.computer_id AND l.group_ref=c.group_id");

    CJoinTables conditioned;
    // A null left table makes computers the root.
    conditioned.Join(nullptr, &computers, INNER)
        .JoinWithCondition(&computers, &groups, Raw("g.kind = 1"), INNER);
    // Restrictions may be added after the join, because the ON text is put together only when the
    // tree is rendered. They follow in the order in which they were added.
    conditioned.AddTableRestriction(&groups, Raw("g.removed = 0"));
    conditioned.AddTableRestriction(&groups, Raw("g.hidden = 0"));
    conditioned.AddTableRestriction(&computers, Raw("c.never = 1"));  // the root is never joined: not written
    EXPECT_EQ(
        conditioned.ToSQLString(mysql).ToString(),
        "tbl_computers AS c JOIN tbl_groups AS g ON g.id=c.group_id AND g.kind = 1 AND g.removed = 0 AND "
        "g.hidden = 0");

    // Without a shared key the condition follows " ON " directly; a later
    // condition for the same qualifier replaces the earlier one.
    CKeyedTable other{"tbl_other", "o", {}};
    CJoinTables explicitOnly;
    explicitOnly.Join(nullptr, &groups, INNER).JoinWithCondition(&groups, &other, Raw("o.x = 1"), LEFT_OUTER);
    // Only the condition is shared through the qualifier o. The joins keep their own types, LEFT
    // OUTER for the first and a plain JOIN for the second.
    explicitOnly.JoinFromCurrentWithCondition(&other, Raw("o.x = 2"), INNER);
    EXPECT_EQ(explicitOnly.ToSQLString(mysql).ToString(),
              "tbl_groups AS g LEFT OUTER JOIN tbl_other AS o ON o.x = 2 JOIN tbl_other AS o ON o.x = 2");
}

TEST_F(JoinTablesTest, EntriesAreFoundByTheLeftTablesName)
{
    CJoinTables tree;
    tree.JoinFromCurrent(&computers, LEFT_OUTER)
        .JoinFromCurrent(&groups, INNER)
        .JoinFromCurrent(&logs, LEFT_OUTER);
    // Three tables give two entries, since an entry stands for a left table and logs has nothing
    // joined to it.
    ASSERT_EQ(tree.GetJoinList().size(), 2u);
    EXPECT_EQ(tree.GetJoinList()[0].leftTable, &computers);
    EXPECT_EQ(tree.GetJoinList()[1].leftTable, &groups);
    // logs also carries c_id, but its condition is built from the keys it shares with its left
    // table, groups, so only g_id counts.
    EXPECT_EQ(tree.ToSQLString(mysql).ToString(),
              "tbl_computers AS c JOIN tbl_groups AS g ON g.id=c.group_id LEFT OUTER JOIN tbl_logs AS l ON "
              "l.group_ref=g.id");

    // Same name, another alias: the join goes to the earlier entry and its
    // left columns are qualified by the earlier table's alias.
    CKeyedTable computers2{"tbl_computers", "c2", {{"computer_id", "c_id"}}};
    CJoinTables byName;
    byName.Join(nullptr, &computers, INNER).Join(&computers2, &users, INNER);
    // A second entry would mean that computers2 had been taken for a table of its own.
    EXPECT_EQ(byName.GetJoinList().size(), 1u);
    EXPECT_EQ(byName.ToSQLString(mysql).ToString(),
              "tbl_computers AS c JOIN tbl_users ON tbl_users.owner_id=c.computer_id");
    EXPECT_EQ(byName.ToSQLString(mssql).ToString(),
              "dbo.tbl_computers AS c JOIN dbo.tbl_users ON dbo.tbl_users.owner_id=c.computer_id");
}

TEST_F(JoinTablesTest, RepeatedDerivedNestedAndTemporaryTables)
{
    // A table already written is replaced by the entry's left table.
    CJoinTables repeated;
    // The last join asks for computers, which is already written as the root, so tbl_logs appears
    // in its place. The ON text still belongs to the requested pair, with the requested right
    // table first: c.computer_id=l.source_id.
    repeated.Join(nullptr, &computers, INNER).Join(&computers, &logs, INNER).Join(&logs, &computers, INNER);
    EXPECT_EQ(
        repeated.ToSQLString(mysql).ToString(),
        "tbl_computers AS c JOIN tbl_logs AS l ON l.source_id=c.computer_id AND l.group_ref=c.group_id JOIN "
        "tbl_logs AS l ON c.computer_id=l.source_id AND c.group_id=l.group_ref");

    // A derived table is written whole, twice when joined twice.
    const CDerivedTable recent(CSqlText("SELECT 1 AS one"), "recent", "r");
    // recent has no columns bound to keys, so its ON text consists of the given condition alone.
    CJoinTables derived;
    derived.Join(nullptr, &computers, INNER).JoinWithCondition(&computers, &recent, Raw("r.one = 1"), INNER);
    derived.JoinWithCondition(&computers, &recent, Raw("r.one = 1"), INNER);
    EXPECT_EQ(derived.ToSQLString(mysql).ToString(),
              "tbl_computers AS c JOIN (SELECT 1 AS one) AS r ON r.one = 1 JOIN (SELECT 1 AS one) AS r ON "
              "r.one = 1");

    // A nested group is written in parentheses, without alias.
    auto group = std::make_shared<CJoinTables>();
    group->Join(nullptr, &groups, INNER).Join(&groups, &logs, LEFT_OUTER);
    CJoinTables nested;
    // The map key is the table's name followed directly by its alias, here tbl_groupsg.
    nested.nestedJoins[groups.GetName() + groups.GetAlias()] = group;
    nested.lateJoins.insert(&groups);
    // The outer condition still uses the keys and the alias of groups itself, g.id=c.group_id,
    // although the table is written inside the parentheses.
    nested.Join(nullptr, &computers, INNER).Join(&computers, &groups, LEFT_OUTER);
    EXPECT_EQ(nested.ToSQLString(mysql).ToString(),
              "tbl_computers AS c LEFT OUTER JOIN (tbl_groups AS g LEFT OUTER JOIN tbl_logs AS l ON "
              "l.group_ref=g.id) ON g.id=c.group_id");

    // The temporary kind puts # before the name in the SQL Server text, also where the name
    // qualifies a column. The MySQL text has the plain name.
    CTable temp("tbl_computers_dynamic_group_ids", "", CTable::kTemporaryTable);
    temp.AddColumn("computer_id", "c_id");
    CJoinTables withTemp;
    withTemp.Join(nullptr, &computers, INNER).Join(&computers, &temp, INNER);
    EXPECT_EQ(withTemp.ToSQLString(mssql).ToString(),
              "dbo.tbl_computers AS c JOIN dbo.#tbl_computers_dynamic_group_ids ON "
              "dbo.#tbl_computers_dynamic_group_ids.computer_id=c.computer_id");
    EXPECT_EQ(withTemp.ToSQLString(mysql).ToString(),
              "tbl_computers AS c JOIN tbl_computers_dynamic_group_ids ON "
              "tbl_computers_dynamic_group_ids.computer_id=c.computer_id");
}

TEST_F(JoinTablesTest, LateOuterJoinsMoveToTheEnd)
{
    CKeyedTable extra{"tbl_extra", "x", {{"computer_id", "c_id"}}};
    CJoinTables tree;
    // Being in this set is not enough to move a join. extra is in it too and keeps its place,
    // while logs, joined by an outer join, is written after groups, which was added later.
    tree.lateJoins.insert(&logs);
    tree.lateJoins.insert(&extra);
    tree.Join(nullptr, &computers, INNER)
        .Join(&computers, &extra, INNER)  // before the first outer join: stays
        .Join(&computers, &logs, LEFT_OUTER)
        .Join(&computers, &groups, INNER);
    EXPECT_EQ(tree.ToSQLString(mysql).ToString(),
              "tbl_computers AS c JOIN tbl_extra AS x ON x.computer_id=c.computer_id JOIN tbl_groups AS g ON "
              "g.id=c.group_id LEFT OUTER JOIN tbl_logs AS l ON l.source_id=c.computer_id AND "
              "l.group_ref=c.group_id");
}

TEST_F(JoinTablesTest, OverridesApplyOnlyToTheirTablesJoins)
{
    CJoinTables tree;
    // The map key is the qualified column as it would be written. The value names the table whose
    // join is affected and the text to write instead, so the c_id equality changes and the g_id
    // one does not.
    tree.joinColumnOverrides["l.source_id"] = {&logs, "l.target_id"};
    tree.Join(nullptr, &computers, INNER).Join(&computers, &logs, INNER).Join(&computers, &users, INNER);
    EXPECT_EQ(
        tree.ToSQLString(mysql).ToString(),
        "tbl_computers AS c JOIN tbl_logs AS l ON l.target_id=c.computer_id AND l.group_ref=c.group_id JOIN "
        "tbl_users ON tbl_users.owner_id=c.computer_id");
    CJoinTables elsewhere;
    // The column is the same, but the override belongs to groups, which is not in this tree, so
    // the join of logs keeps l.source_id.
    elsewhere.joinColumnOverrides["l.source_id"] = {&groups, "l.target_id"};
    elsewhere.Join(nullptr, &computers, INNER).Join(&computers, &logs, INNER);
    EXPECT_EQ(
        elsewhere.ToSQLString(mysql).ToString(),
        "tbl_computers AS c JOIN tbl_logs AS l ON l.source_id=c.computer_id AND l.group_ref=c.group_id");
}

TEST_F(JoinTablesTest, TablesAreListedOnceByNameAndAlias)
{
    // Equals logs in name and alias but is another object, which separates comparing by name from
    // comparing by address.
    CKeyedTable twin{"tbl_logs", "l", {}};
    CJoinTables tree;
    tree.Join(nullptr, &computers, INNER).Join(&computers, &logs, INNER).Join(&logs, &twin, INNER);
    tree.Join(&logs, &computers, INNER);
    // The order is that of first appearance. twin counts as logs, and computers is not listed
    // again when it returns as a right table.
    EXPECT_EQ(tree.GetTables(), (std::vector<const CTable*>{&computers, &logs}));
    EXPECT_TRUE(tree.HasTable(&logs));
    // The lookup goes by address: twin is not found although a table with its name and alias is
    // listed.
    EXPECT_FALSE(tree.HasTable(&twin));
}

TEST_F(JoinTablesTest, UndefinedJoinTypesFailWhenRendered)
{
    CJoinTables tree;
    // Join accepts the number 7, which is no join type. The error comes when the type has to be
    // turned into text.
    tree.Join(nullptr, &computers, INNER).Join(&computers, &groups, 7);
    EXPECT_THAT([&] { tree.ToSQLString(mysql); }, ThrowsMessage<std::logic_error>("Undefined join type"));
    // The keywords carry a space on both sides, so they can stand directly between two tables.
    EXPECT_EQ(JoinTypeToString(RIGHT_OUTER), " RIGHT OUTER JOIN ");
    EXPECT_EQ(JoinTypeToString(FULL_OUTER), " FULL OUTER JOIN ");
}

}  // namespace
