/*
 * Pins how the bind collectors turn the value fragments of a CSqlText into placeholders or
 * literals. Each test renders restrictions into a text, passes the text to BindValues, which
 * rewrites its value fragments in place, and then compares the text, the counter and the collected
 * parameters. The numbering belongs to the collector and the replacement text to the fragment, so
 * a text can be bound again while a collector's numbers only go up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/dbquery/SQLBindArgs.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;
using Brix::Common::Reports::CValue;
using ::testing::ThrowsMessage;

// The new restriction goes straight into a counted pointer, which deletes it on the last release.
CRefPtr<CRestriction> Value(const CValue& value, BindType bindType)
{
    return CRefPtr<CRestriction>(new CRestrictionValue(value, bindType));
}

// "a = " value " AND " "b = " value, as a condition renders it.
CSqlText Condition(const CRefPtr<CRestriction>& first, const CRefPtr<CRestriction>& second)
{
    const CSQLDialect dialect;
    // A value fragment has no text until it is bound, so the unbound result reads "a =  AND b = ".
    CSqlText text("a = ");
    text.AppendSql(first->ToSQLString(dialect)).AppendText(" AND ").AppendText("b = ");
    return text.AppendSql(second->ToSQLString(dialect));
}

// Keeps the order of binding, so the result also checks the numbering.
std::vector<std::string> Names(const SQLBindArgs& args)
{
    std::vector<std::string> names;
    for (const auto& parameter : args.GetParameters())
        names.push_back(parameter.first);
    return names;
}

TEST(SQLBindArgsTest, EachCollectorFormOfOneCondition)
{
    const CValue five = CValue::Int(DataType::INT32, 5);
    const CValue name = CValue::Varchar("O'Neil");
    const auto first = Value(five, {DataType::INT32});
    const auto second = Value(name, {DataType::VARCHAR, true, 64});

    // Every collector gets a freshly rendered text, because BindValues overwrites the fragments of
    // the text it is given.
    CSqlText otlText = Condition(first, second);
    OtlSQLBindArgs otl(true, "p");
    otl.BindValues(otlText);
    EXPECT_EQ(otlText.ToString(), "a = :p1<int> AND b = :p2<char[64]>");
    EXPECT_EQ(Names(otl), (std::vector<std::string>{"p1", "p2"}));
    // The parameter carries the raw value; the quote is doubled only when the value is written as
    // a literal.
    EXPECT_EQ(otl.GetParameters()[1].second->ToString(), "O'Neil");

    CSqlText plainText = Condition(first, second);
    // With false as first argument the placeholders lose their type declaration but keep prefix
    // and number.
    OtlSQLBindArgs plain(false, "p");
    plain.BindValues(plainText);
    EXPECT_EQ(plainText.ToString(), "a = :p1 AND b = :p2");

    CSqlText pgText = Condition(first, second);
    PGSQLBindArgs pg("");
    pg.BindValues(pgText);
    EXPECT_EQ(pgText.ToString(), "a = $1 AND b = $2");
    // The parameter names are the bare numbers; the dollar sign appears only in the text.
    EXPECT_EQ(Names(pg), (std::vector<std::string>{"1", "2"}));

    const CSQLDialect mysql;
    CSqlText literalText = Condition(first, second);
    ValueSQLBindArgs literal(mysql);
    literal.BindValues(literalText);
    EXPECT_EQ(literalText.ToString(), "a = 5 AND b = 'O''Neil'");
    // Literals count as bound values although no parameter is stored for them.
    EXPECT_EQ(literal.GetCounter(), 2);
    EXPECT_TRUE(literal.GetParameters().empty());
}

TEST(SQLBindArgsTest, TextsWithoutValuesStayUnchangedAndRebindingContinuesTheNumbers)
{
    CSqlText plain("SELECT 1");
    OtlSQLBindArgs args(true, "p");
    args.BindValues(plain);
    EXPECT_EQ(plain.ToString(), "SELECT 1");
    EXPECT_EQ(args.GetCounter(), 0);

    const CValue one = CValue::Int(DataType::INT64, 1);
    CSqlText text = Condition(Value(one, {DataType::INT64}), Value(one, {DataType::INT64}));
    // The copy is taken before binding. Replacement texts are held per copy, so binding one leaves
    // the other unbound.
    CSqlText copy = text;
    args.BindValues(copy);
    EXPECT_EQ(copy.ToString(), "a = :p1<bigint> AND b = :p2<bigint>");
    EXPECT_EQ(text.ToString(), "a =  AND b = ");  // the original stays unbound
    // The value fragments are still marked as values after the first pass, so they are bound
    // again: the counter goes on from 2 and gives p3 and p4, and the first two parameters stay in
    // the list.
    args.BindValues(copy);
    EXPECT_EQ(copy.ToString(), "a = :p3<bigint> AND b = :p4<bigint>");
    EXPECT_EQ(args.GetParameters().size(), 4u);
}

TEST(SQLBindArgsTest, RenderedValuesOutliveTheirRestrictionTree)
{
    // Declared outside the inner block so that the text survives the tree, which is deleted at the
    // closing brace.
    CSqlText text;
    {
        const CRefPtr<CRestriction> tree(
            new CRestrictionRelational(CRefPtr<CRestriction>(new CRestrictionProperty("a")),
                                       Value(CValue::Int(DataType::INT64, 42), {DataType::INT64}), RT_EQUAL));
        text = tree->ToSQLString(CSQLDialect());
    }
    const CSQLDialect mysql;
    ValueSQLBindArgs literal(mysql);
    literal.BindValues(text);
    EXPECT_EQ(text.ToString(), "a = 42");
    // The second collector works on the fragment that already reads 42 and replaces that literal
    // with its placeholder.
    OtlSQLBindArgs otl(true, "p");
    otl.BindValues(text);
    EXPECT_EQ(text.ToString(), "a = :p1<bigint>");
    EXPECT_EQ(otl.GetParameters().front().second->GetValue().payload.integer, 42);
}

TEST(SQLBindArgsTest, OtlDeclarationsByBindType)
{
    const struct
    {
        // For VARCHAR and BINARY the second field decides whether there is a declaration and the
        // third gives its size: {VARCHAR, true, 64} yields <char[64]>, with false it yields
        // nothing.
        BindType bindType;
        const char* declaration;
    } cases[] = {
        {{DataType::VARCHAR, true, 64}, "<char[64]>"},
        {{DataType::VARCHAR, false, 64}, ""},
        {{DataType::BINARY, true, 16}, "<raw[16]>"},
        {{DataType::BINARY, false, 16}, ""},
        {{DataType::INT16}, "<short>"},
        {{DataType::INT32}, "<int>"},
        {{DataType::INT64}, "<bigint>"},
        {{DataType::TIMESTAMP}, "<timestamp>"},
        {{DataType::DOUBLE}, "<double>"},
        {{DataType::BOOL}, ""},
        {{DataType::NULL_}, ""},
        {{DataType::INT8}, ""},
        {{DataType::INVALID}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OtlSQLBindArgs::Declaration(c.bindType), c.declaration)
            << DataTypeToString(int(c.bindType.type));
}

TEST(SQLBindArgsTest, LiteralFormsByBindType)
{
    const unsigned char bytes[] = {0x0a, 0xff};
    const CSQLDialect mysql;
    const CMSSQLDialect mssql;
    const struct
    {
        const CSQLDialect& dialect;
        CValue value;
        // The bind type picks the literal form, not the kind of the value: a null bound as NULL_
        // gives NULL, the same null bound as VARCHAR gives the quoted text 'NULL'.
        BindType bindType;
        const char* literal;
    } cases[] = {
        {mysql, CValue::Binary(bytes, 2), {DataType::BINARY, true, 2}, "0x0aff"},
        {mysql, CValue::Binary(bytes, 0), {DataType::BINARY}, "0x"},
        {mysql, CValue::Double(0.1), {DataType::DOUBLE}, "0.10000000000000001"},
        {mysql, CValue::Double(0.5), {DataType::DOUBLE}, "0.5"},
        {mysql, CValue::Null(), {DataType::NULL_}, "NULL"},
        {mysql, CValue::Null(), {DataType::VARCHAR}, "'NULL'"},
        {mysql, CValue::Bool(false), {DataType::BOOL}, "0"},
        {mysql, CValue::Timestamp(1714564800000), {DataType::TIMESTAMP}, "'2024-05-01T12:00:00'"},
        {mysql, CValue::Varchar("c:\\x' --"), {DataType::VARCHAR}, "'c:\\\\x'' --'"},
        {mssql, CValue::Varchar("c:\\x' --"), {DataType::VARCHAR}, "'c:\\x'' --'"},
    };
    for (const auto& c : cases)
    {
        // A literal collector is tied to one dialect, so each row needs its own. The two rows with
        // the same path text differ only in that MySQL doubles the backslash.
        ValueSQLBindArgs args(c.dialect);
        EXPECT_EQ(args.Bind(CRefPtr<CRestrictionValue>(new CRestrictionValue(c.value, c.bindType))),
                  c.literal);
    }
}

TEST(SQLBindArgsTest, AValueWithoutTextFormFailsTheLiteralBinding)
{
    // A default-constructed value has no text form, which makes the second of the two bindings
    // throw.
    CValue invalid;
    CSqlText text = Condition(Value(CValue::Int(DataType::INT32, 1), {DataType::INT32}), Value(invalid, {}));
    const CSQLDialect mysql;
    ValueSQLBindArgs args(mysql);
    EXPECT_THAT([&] { args.BindValues(text); }, ThrowsMessage<std::runtime_error>("CValue::ToString()"));
    // Binding is not undone on failure: the first fragment already reads 1, the second is still
    // blank, and the counter includes the value that failed.
    EXPECT_EQ(text.ToString(), "a = 1 AND b = ");
    EXPECT_EQ(args.GetCounter(), 2);
}

}  // namespace
