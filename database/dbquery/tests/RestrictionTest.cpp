/*
 * Checks the SQL text of condition trees and the errors for operators that do not fit their node.
 * Small helpers build the leaves, and the tests nest them in relational, logical, LIKE, IN and
 * NULL nodes. A value is not rendered as text but as a marked fragment that is filled when it is
 * bound, so the expected strings show it as a question mark. Whether an operand gets parentheses
 * goes together with HasOperator: comparisons and logical groups get them, plain columns do not.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/dbquery/Restriction.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;
using Brix::Common::Reports::CValue;
using ::testing::ThrowsMessage;

// The text is rendered unchanged, so this also serves for constants such as 1 or 'a%' when no
// value fragment is wanted.
CRefPtr<CRestriction> Column(const std::string& text)
{
    return CRefPtr<CRestriction>(new CRestrictionProperty(text));
}

CRefPtr<CRestriction> Equal(const std::string& left, const std::string& right)
{
    return CRefPtr<CRestriction>(new CRestrictionRelational(Column(left), Column(right), RT_EQUAL));
}

// Unlike a number passed to Column, this gives a real value node, which renders as a fragment to
// be bound.
CRefPtr<CRestriction> Int(std::int32_t value)
{
    return CRefPtr<CRestriction>(
        new CRestrictionValue(CValue::Int(DataType::INT32, value), {DataType::INT32}));
}

// The text with each value fragment shown as "?".
std::string Shown(CSqlText text)
{
    // An unbound value has no text of its own, so without the mark "a >= ?" would end after the
    // operator.
    for (auto& fragment : text.Fragments())
        if (fragment.isValue)
            fragment.text = "?";
    return text.ToString();
}

TEST(RestrictionTest, RenderingsOfEveryNode)
{
    const CSQLDialect mysql;
    const CRefPtr<CRestriction> like(new CRestrictionLike(Column("T.name"), Column("'a%'")));
    CRefPtr<CRestrictionLogical> conjunction(
        new CRestrictionLogical(Equal("a", "1"), Equal("b", "2"), RT_AND));
    CRefPtr<CRestrictionLogical> either(new CRestrictionLogical(RT_OR));
    either->Add(conjunction).Add(like);
    // The bit test is a logical node inside a comparison, so it is put in parentheses: (T.flags &
    // ?) = ?. Standing alone it has none.
    const CRefPtr<CRestriction> masked(new CRestrictionRelational(
        CRefPtr<CRestriction>(new CRestrictionLogical(Column("T.flags"), Int(4), RT_BIT_AND)), Int(4),
        RT_EQUAL));
    // Among the edge cases, an IN without values still writes its parentheses, and a logical node
    // without operands gives empty text.
    const struct
    {
        CRefPtr<CRestriction> node;
        const char* sql;
    } cases[] = {
        {Column("T.a"), "T.a"},
        {CRefPtr<CRestriction>(new CRestrictionSymbol(17, "1")), "1"},
        {Int(5), "?"},
        {Equal("T.a", "U.b"), "T.a = U.b"},
        {CRefPtr<CRestriction>(new CRestrictionRelational(Column("a"), Int(1), RT_NOT_EQUAL)), "a <> ?"},
        {CRefPtr<CRestriction>(new CRestrictionRelational(Column("a"), Int(1), RT_GREATER_EQUAL)), "a >= ?"},
        {CRefPtr<CRestriction>(new CRestrictionRelational(Column("a"), Int(1), RT_LESS)), "a < ?"},
        {either, "((a = 1) AND (b = 2)) OR T.name LIKE 'a%'"},
        {CRefPtr<CRestriction>(new CRestrictionLogical(Column("T.flags"), Int(4), RT_BIT_AND)),
         "T.flags & ?"},
        {masked, "(T.flags & ?) = ?"},
        {CRefPtr<CRestriction>(new CRestrictionIn(Column("T.id"), {Int(1), Int(2), Int(3)}, true)),
         "T.id NOT IN (?,?,?)"},
        {CRefPtr<CRestriction>(new CRestrictionIn(Column("T.id"), {Int(1)}, false)), "T.id IN (?)"},
        {CRefPtr<CRestriction>(new CRestrictionIn(Column("T.id"), {}, false)), "T.id IN ()"},
        {CRefPtr<CRestriction>(new CRestrictionIsNull(Column("T.a"))), "T.a IS NULL"},
        {CRefPtr<CRestriction>(new CRestrictionIsNotNull(Equal("a", "b"))), "(a = b) IS NOT NULL"},
        {CRefPtr<CRestriction>(new CRestrictionLogical(RT_AND)), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.node->ToSQLString(mysql)), c.sql);

    // With one operand no operator is written, but the operand keeps the parentheses it would have
    // among several.
    CRefPtr<CRestrictionLogical> single(new CRestrictionLogical(RT_AND));
    single->Add(Equal("a", "b"));
    EXPECT_EQ(single->ToSQLString(mysql).ToString(), "(a = b)");
}

TEST(RestrictionTest, LikeDeclaresTheSqlServerEscape)
{
    const CRefPtr<CRestriction> like(new CRestrictionLike(Column("T.name"), Column("'a%'")));
    // SQL Server has no default escape character for LIKE, so the backslash must be declared
    // there. MySQL and PostgreSQL use it by default.
    EXPECT_EQ(like->ToSQLString(CMSSQLDialect()).ToString(), "T.name LIKE 'a%' ESCAPE '\\'");
    EXPECT_EQ(like->ToSQLString(CSQLDialect()).ToString(), "T.name LIKE 'a%'");
    EXPECT_EQ(like->ToSQLString(CPGSQLDialect()).ToString(), "T.name LIKE 'a%'");
}

TEST(RestrictionTest, EmptySubConditionsAreLeftOut)
{
    CRefPtr<CRestrictionLogical> outer(new CRestrictionLogical(RT_AND));
    // A group without operands is dropped here, which keeps it from leaving empty parentheses in
    // the text.
    outer->AddIfNotEmpty(CRefPtr<CRestrictionLogical>(new CRestrictionLogical(RT_OR)));
    EXPECT_EQ(outer->Size(), 0u);
    CRefPtr<CRestrictionLogical> one(new CRestrictionLogical(RT_OR));
    one->Add(Equal("a", "b"));
    outer->AddIfNotEmpty(one);
    EXPECT_EQ(outer->Size(), 1u);
    // Plain Add does not look at the content, so the empty group counts as an operand and appears
    // as ().
    outer->Add(CRefPtr<CRestriction>(new CRestrictionLogical(RT_OR)));
    EXPECT_EQ(outer->ToSQLString(CSQLDialect()).ToString(), "((a = b)) AND ()");
}

TEST(RestrictionTest, EachValueRenderingHasItsOwnWrapper)
{
    const auto value = Int(8);
    const CSqlText first = value->ToSQLString(CSQLDialect());
    const CSqlText second = value->ToSQLString(CSQLDialect());
    // An ASSERT, because the checks below access the first fragment directly.
    ASSERT_EQ(first.Fragments().size(), 1u);
    EXPECT_TRUE(first.Fragments()[0].isValue);
    EXPECT_TRUE(first.Fragments()[0].text.empty());
    // Compares addresses: rendering the same node twice must give two wrapper objects, although
    // both hold 8.
    EXPECT_NE(first.Fragments()[0].value.get(), second.Fragments()[0].value.get());
    EXPECT_EQ(second.Fragments()[0].value->GetValue().payload.integer, 8);
}

TEST(RestrictionTest, UnsupportedOperatorsFail)
{
    const CRefPtr<CRestriction> relational(new CRestrictionRelational(Column("a"), Column("b"), RT_AND));
    EXPECT_THAT([&] { relational->ToSQLString(CSQLDialect()); },
                ThrowsMessage<std::logic_error>("Unsupported Relational operator."));
    // The unsuitable operator goes unnoticed while there is one operand, because nothing has to be
    // written between operands. The second one makes rendering fail.
    CRefPtr<CRestrictionLogical> logical(new CRestrictionLogical(RT_EQUAL));
    logical->Add(Column("a"));
    EXPECT_EQ(logical->ToSQLString(CSQLDialect()).ToString(), "a");
    logical->Add(Column("b"));
    EXPECT_THAT([&] { logical->ToSQLString(CSQLDialect()); },
                ThrowsMessage<std::logic_error>("Unsupported Logical operator."));
    // The answer depends on whether the operator fits the kind of node, not on the operands: an
    // empty OR group has one, while a logical node with RT_EQUAL and two operands does not.
    EXPECT_TRUE(CRestrictionLogical(RT_OR).HasOperator());
    EXPECT_FALSE(logical->HasOperator());
    EXPECT_TRUE(Equal("a", "b")->HasOperator());
    EXPECT_FALSE(relational->HasOperator());
    EXPECT_FALSE(Column("a")->HasOperator());
}

}  // namespace
