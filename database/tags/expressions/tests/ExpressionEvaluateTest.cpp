/*
 * Checks what evaluating a tag expression yields as a bit set over the columns of a block-store
 * index. The fixture stores three names with known columns, and Columns() parses a text, evaluates
 * it on that index and returns the set columns. Trees with empty lists or null operands are built
 * directly with the Make functions. The tests look at the width as well as the columns, because an
 * empty answer can be 70 clear columns or no columns at all. The last two tests bring their own
 * index, one without entries and one with a null entry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "database/tags/blockstore/Index.h"
#include "database/tags/expressions/Expressions.h"
#include "database/tags/expressions/TagExpressionParser.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Bits = BoolArray<unsigned long>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The width is given apart from the columns, so a set can end in clear bits; the columns passed in
// these tests all lie below it.
Bits BitsOf(std::size_t width, const std::vector<std::size_t>& columns)
{
    Bits bits(width);
    for (const std::size_t column : columns)
    {
        bits.set(column);
    }
    return bits;
}

/// A block-store index of 70 attribute columns: two words, the second one
/// holding 6 columns.
class ExpressionEvaluateTest : public ::testing::Test
{
protected:
    static constexpr std::size_t kWidth = 70;

    void SetUp() override
    {
        // Columns 64 and 69 are the first and the last of the second word, so an operation that
        // stopped after the first word would fail the tests.
        Put("web", {0, 3, 64, 69});
        Put("db", {3, 5, 69});
        Put("test", {5, 64});
    }

    void Put(const std::string& name, const std::vector<std::size_t>& columns)
    {
        m_index.SetFragment(name, std::make_shared<Fragment>(BitsOf(kWidth, columns)));
    }

    std::vector<std::size_t> Columns(const std::string& text) const
    {
        // The text must be one that parses: the expression is used without a null check.
        const ExpressionPtr expression = ParseTagExpression(text);
        const Bits bits = expression->Evaluate(m_index);
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value, which does
        // not compile in a function that returns one.
        EXPECT_EQ(bits.sizeInBits(), kWidth) << text;
        return bits.toArray();
    }

    CIndex m_index;
};

TEST_F(ExpressionEvaluateTest, CombinesTheColumnsOfTheNames)
{
    EXPECT_THAT(Columns("web"), ElementsAre(0, 3, 64, 69));
    EXPECT_THAT(Columns("web AND db"), ElementsAre(3, 69));
    EXPECT_THAT(Columns("web OR test"), ElementsAre(0, 3, 5, 64, 69));
    EXPECT_THAT(Columns("web AND NOT db"), ElementsAre(0, 64));
    // The right side of an operator is grouped first: web AND db gives 3 and 69, then test adds 5
    // and 64.
    EXPECT_THAT(Columns("test OR web AND db"), ElementsAre(3, 5, 64, 69));
    // NOT covers everything to its right, so this is NOT (web OR db): all 70 columns except 0, 3,
    // 5, 64 and 69. With NOT bound to web alone, 3, 5 and 69 would be in the list.
    EXPECT_THAT(
        Columns("NOT web OR db"),
        ElementsAre(1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                    27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                    49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 65, 66, 67, 68));
    // Names are case-sensitive: "Web" is unknown here and gives 70 clear columns, as the width
    // check in Columns() confirms.
    EXPECT_THAT(Columns("Web"), IsEmpty());
}

TEST_F(ExpressionEvaluateTest, UnknownNameIsAllClearAndItsNegationAllSetWithinTheWidth)
{
    const Bits unknown = MakeName("unknown")->Evaluate(m_index);
    EXPECT_EQ(unknown.sizeInBits(), kWidth);
    EXPECT_EQ(unknown.numberOfWords(), 2U);
    EXPECT_EQ(unknown.numberOfOnes(), 0U);

    const Bits negated = MakeNegation(MakeName("unknown"))->Evaluate(m_index);
    // Of the 70 columns, 64 fill the first word and 6 are left for the second, hence 0x3F.
    EXPECT_EQ(negated.sizeInBits(), kWidth);
    EXPECT_EQ(negated.getWord(0), ~0UL);
    EXPECT_EQ(negated.getWord(1), 0x3FUL);  // the top 58 bits of the second word stay clear
}

TEST_F(ExpressionEvaluateTest, EmptyOperandsEmptyAConjunctionAndLeaveADisjunction)
{
    // A list without operands has no width to take over, so the result has 0 columns rather than
    // 70 clear ones.
    const Bits emptyList = MakeConjunction()->Evaluate(m_index);
    EXPECT_EQ(emptyList.sizeInBits(), 0U);
    EXPECT_EQ(MakeDisjunction()->Evaluate(m_index).sizeInBits(), 0U);
    EXPECT_EQ(MakeNegation(nullptr)->Evaluate(m_index).sizeInBits(), 0U);

    // The operand of width 0 shrinks the whole conjunction to width 0, although web alone has 70
    // columns.
    const Bits cut = MakeConjunction({MakeName("web"), MakeNegation(nullptr)})->Evaluate(m_index);
    EXPECT_EQ(cut.sizeInBits(), 0U);
    EXPECT_EQ(cut.numberOfWords(), 0U);

    // In a disjunction the operand of width 0 adds nothing. It is tested in first and in last
    // place, so the result must not simply take its width from the first operand.
    const Bits kept = MakeDisjunction({MakeConjunction(), MakeName("web")})->Evaluate(m_index);
    EXPECT_EQ(kept.sizeInBits(), kWidth);
    EXPECT_THAT(kept.toArray(), ElementsAre(0, 3, 64, 69));

    const Bits first = MakeDisjunction({MakeName("db"), MakeDisjunction()})->Evaluate(m_index);
    EXPECT_THAT(first.toArray(), ElementsAre(3, 5, 69));
}

TEST_F(ExpressionEvaluateTest, ListsTakeEveryOperandAndSharedSubtreesEvaluateAlike)
{
    const ExpressionPtr shared = MakeDisjunction({MakeName("db"), MakeName("test")});
    // The same node stands in the tree twice. Its columns 3, 5, 64 and 69 meet those of web in 3,
    // 64 and 69, and the second occurrence must change nothing.
    const ExpressionPtr both = MakeConjunction({shared, MakeName("web"), shared});
    EXPECT_THAT(both->Evaluate(m_index).toArray(), ElementsAre(3, 64, 69));
    EXPECT_THAT(MakeDisjunctionOfNames({"db", "test", "nothing"})->Evaluate(m_index).toArray(),
                ElementsAre(3, 5, 64, 69));
    // Evaluation does not change the index: the name still answers its own columns.
    EXPECT_THAT(MakeName("db")->Evaluate(m_index).toArray(), ElementsAre(3, 5, 69));
}

TEST(ExpressionEvaluateEmptyIndexTest, EveryNameAndItsNegationIsEmpty)
{
    // Without entries the index has no width, so even a negation has no column to set.
    const CIndex index;
    EXPECT_EQ(MakeName("web")->Evaluate(index).sizeInBits(), 0U);
    const Bits negated = MakeNegation(MakeName("web"))->Evaluate(index);
    EXPECT_EQ(negated.sizeInBits(), 0U);
    EXPECT_EQ(negated.numberOfWords(), 0U);
}

TEST(ExpressionEvaluateBrokenIndexTest, PassesOnTheIndexFailures)
{
    CIndex index;
    index.SetFragment("web", std::make_shared<Fragment>(BitsOf(10, {1})));
    // The entry exists but holds no fragment, which must raise an error and not pass for an
    // unknown name, which evaluates to clear columns.
    index.SetFragment("broken", nullptr);
    EXPECT_THAT(
        [&] { MakeName("broken")->Evaluate(index); },
        ::testing::ThrowsMessage<std::runtime_error>("CIndex::GetReadableFragmentBy: Invalid entry found."));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
