/*
 * Covers the pieces that SQL texts are made of: counted references, the fragment list of CSqlText,
 * and the names and text forms of values. A value fragment holds a counted pointer to its value
 * wrapper plus a replacement text of its own, so copies of a text share the wrapper but can be
 * bound independently.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "database/dbquery/Restriction.h"
#include "database/dbquery/SqlText.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;
using Brix::Common::Reports::CValue;
using ::testing::ThrowsMessage;

// Counts its deletions, to see that the last release deletes exactly once.
class CCountedNode : public CRefCount
{
public:
    // The counter is held by reference and has to outlive the node, because the destructor writes
    // to it.
    explicit CCountedNode(int& deletions) : m_deletions(deletions) {}
    ~CCountedNode() override { ++m_deletions; }

private:
    int& m_deletions;
};

TEST(SqlTextTest, CountedReferencesDeleteOnTheLastRelease)
{
    int deletions = 0;
    {
        CRefPtr<CCountedNode> first(new CCountedNode(deletions));
        EXPECT_EQ(first->GetRefCount(), 1);
        CRefPtr<CCountedNode> second = first;
        EXPECT_EQ(first->GetRefCount(), 2);
        second.reset();
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(deletions, 0);
        // Resetting or assigning an empty pointer must not touch a count, as there is no object
        // behind it.
        CRefPtr<CCountedNode> none;
        none.reset();
        none = CRefPtr<CCountedNode>();
        // Self-assignment must not release the object before taking it again, or the only
        // reference would be lost.
        first = first;
        EXPECT_EQ(first->GetRefCount(), 1);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(SqlTextTest, EmptyTextsAndEmptyFragments)
{
    // The braces matter: with std::string() the line would declare a function.
    CSqlText empty(std::string{});
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.ToString(), "");
    // IsEmpty looks at the number of fragments, not at the length of the text.
    empty.AppendString("");
    EXPECT_FALSE(empty.IsEmpty());
    EXPECT_EQ(empty.ToString(), "");
    EXPECT_EQ(empty.Fragments().size(), 1u);

    CSqlText spaced;
    spaced.AppendChar(' ').AppendSql(CSqlText("x = 1"));
    EXPECT_EQ(spaced.ToString(), " x = 1");
    // Appending a text to itself must add only the fragments present at the start, although the
    // list grows meanwhile.
    spaced.AppendSql(spaced);
    EXPECT_EQ(spaced.ToString(), " x = 1 x = 1");
}

TEST(SqlTextTest, UnboundValuesAddNothingAndCopiesShareTheirWrapper)
{
    const CRefPtr<CRestriction> value(
        new CRestrictionValue(CValue::Int(DataType::INT32, 5), {DataType::INT32}));
    CSqlText text("a = ");
    text.AppendSql(value->ToSQLString(CSQLDialect())).AppendText("b");
    EXPECT_EQ(text.ToString(), "a = b");
    ASSERT_EQ(text.Fragments().size(), 3u);
    EXPECT_TRUE(text.Fragments()[1].isValue);
    // A copy of the counted pointer, which adds one to every count checked below.
    const auto wrapper = text.Fragments()[1].value;
    EXPECT_EQ(wrapper->GetRefCount(), 2);  // the fragment and this test

    CSqlText copy = text;
    EXPECT_EQ(wrapper->GetRefCount(), 3);
    // Sets the replacement text in the copy alone; the wrapper behind both fragments remains the
    // same object.
    copy.Fragments()[1].text = "?";
    EXPECT_EQ(copy.ToString(), "a = ?b");
    EXPECT_EQ(text.ToString(), "a = b");
    EXPECT_EQ(copy.Fragments()[1].value.get(), wrapper.get());
    // Overwriting the copy releases its fragments, so the count falls from 3 to 2.
    copy = CSqlText();
    EXPECT_EQ(wrapper->GetRefCount(), 2);

    // Each rendering makes a wrapper of its own with equal contents.
    const CSqlText again = value->ToSQLString(CSQLDialect());
    EXPECT_NE(again.Fragments()[0].value.get(), wrapper.get());
    EXPECT_EQ(again.Fragments()[0].value->GetValue().payload.integer, 5);
    EXPECT_EQ(again.Fragments()[0].value->GetRefCount(), 1);
}

TEST(SqlTextTest, DataTypeNames)
{
    const struct
    {
        // A plain integer, so that codes without a name, such as 6 or -1, can be tested too.
        int type;
        const char* name;
    } cases[] = {{0, "INVALID"},  {1, "NULL"},     {5, "INT64"},      {7, "BOOL"},
                 {9, "CHAR"},     {10, "VARCHAR"}, {12, "TIMESTAMP"}, {6, "UNKNOWN"},
                 {11, "UNKNOWN"}, {13, "UNKNOWN"}, {14, "UNKNOWN"},   {-1, "UNKNOWN"}};
    for (const auto& c : cases)
        EXPECT_STREQ(DataTypeToString(c.type), c.name) << c.type;
}

TEST(SqlTextTest, ValueTextForms)
{
    const char bytes[] = {'a', '\0', 'b'};
    const struct
    {
        // Doubles are written with up to 17 significant digits, so 0.1 shows its rounding while
        // 0.5 stays short. A timestamp counts milliseconds and gets a fraction only when it has
        // one: 1500 becomes second 01 and .500000.
        CValue value;
        const char* text;
    } cases[] = {
        {CValue::Null(), "NULL"},
        {CValue::Int(DataType::INT64, -42), "-42"},
        {CValue::Int(DataType::INT8, 7), "7"},
        {CValue::Bool(true), "1"},
        {CValue::Double(0.1), "0.10000000000000001"},
        {CValue::Double(0.5), "0.5"},
        {CValue::Double(std::numeric_limits<double>::infinity()), "inf"},
        {CValue::Double(-std::numeric_limits<double>::infinity()), "-inf"},
        {CValue::Double(std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0)), "-nan"},
        {CValue::Timestamp(0), "1970-01-01T00:00:00"},
        {CValue::Timestamp(1500), "1970-01-01T00:00:01.500000"},
        {CValue::Varchar("O'Neil"), "O'Neil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.ToString(), c.text);
    // The length is passed explicitly on both sides, since the NUL in the middle would otherwise
    // end the text.
    EXPECT_EQ(CValue::Binary(bytes, 3).ToString(), std::string(bytes, 3));
    // Having a name does not imply a text form: 9 is named CHAR but cannot be converted to text.
    for (int kind : {0, 6, 9, 11, 14})
    {
        CValue value;
        value.kind = kind;
        EXPECT_THAT([&] { value.ToString(); }, ThrowsMessage<std::runtime_error>("CValue::ToString()"))
            << kind;
    }
}

}  // namespace
