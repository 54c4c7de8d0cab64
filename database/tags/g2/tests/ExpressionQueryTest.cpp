/*
 * Checks how EvaluateExpression answers on a small fixed index: names limited to one object type
 * or joined over the types, empty operand lists, and negations. Text cases go through the parser,
 * while trees with empty lists or a null operand are built by hand. Results are compared as
 * ascending id lists.
 */
#include "database/tags/g2/ExpressionQuery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "database/tags/expressions/Expressions.h"
#include "database/tags/expressions/TagExpressionParser.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{
namespace
{

namespace Types = Brix::Common::DataDefinition::StaticObject;
using ::testing::ThrowsMessage;

/// Tag A on computers {1, 2} and users {2, 7}, tag B on computers {2, 9}.
TagsIndexPtr Snapshot()
{
    auto index = boost::make_shared<TagsIndex>();
    index->ApplySet(true, "A", {{Types::COMPUTER, {1, 2}}, {Types::STAFF_USER, {2, 7}}});
    index->ApplySet(true, "B", {{Types::COMPUTER, {2, 9}}});
    std::vector<TagsG2DataRow> rows;
    SaveCounts counts;
    // The rows are thrown away. The call matters for its effect on the index, which then has
    // compacted bitmaps and no changed flags, as after a save.
    index->CollectChangedRows(rows, counts);
    return index;
}

std::vector<int> Query(const std::string& text, std::optional<StaticObjectType> type)
{
    const ExpressionPtr expression = ParseTagExpression(text);
    return BitmapToIds(EvaluateExpression(Snapshot(), type, *expression));
}

TEST(ExpressionQueryTest, RestrictsNamesToTheTypeOrTakesAllTypes)
{
    struct Case
    {
        std::string text;
        std::optional<StaticObjectType> type;
        std::vector<int> ids;
    };
    // Without a type, a name stands for the union of its entries before the operators apply: A is
    // {1, 2, 7} and B is {2, 9}, so A AND B leaves {2}. With STAFF_USER, B has no entry and the
    // same text selects nothing.
    const std::vector<Case> cases = {
        {"A", Types::COMPUTER, {1, 2}},
        {"A", Types::STAFF_USER, {2, 7}},
        {"A", std::nullopt, {1, 2, 7}},
        {"A AND B", Types::COMPUTER, {2}},
        {"A AND B", Types::STAFF_USER, {}},
        {"A AND B", std::nullopt, {2}},
        {"A OR B", Types::STAFF_USER, {2, 7}},
        {"A OR B", std::nullopt, {1, 2, 7, 9}},
        {"A OR unknown", Types::COMPUTER, {1, 2}},
        {"A AND unknown", Types::COMPUTER, {}},
        {"B AND (A OR unknown)", Types::COMPUTER, {2}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Query(c.text, c.type), c.ids) << c.text << " / " << c.type.value_or(Types::COMPUTER);
    }
}

TEST(ExpressionQueryTest, EmptyListsSelectNothing)
{
    const TagsIndexPtr snapshot = Snapshot();
    // A conjunction without operands selects nothing, although logic would call it true. Nested
    // beside B it therefore empties the result, while an empty disjunction beside B leaves {2, 9}.
    EXPECT_TRUE(EvaluateExpression(snapshot, std::nullopt, *MakeConjunction()).isEmpty());
    EXPECT_TRUE(EvaluateExpression(snapshot, std::nullopt, *MakeDisjunction()).isEmpty());
    EXPECT_EQ(BitmapToIds(EvaluateExpression(snapshot, Types::COMPUTER,
                                             *MakeDisjunction({MakeDisjunction(), MakeName("B")}))),
              (std::vector<int>{2, 9}));
    EXPECT_TRUE(
        EvaluateExpression(snapshot, Types::COMPUTER, *MakeConjunction({MakeName("B"), MakeConjunction()}))
            .isEmpty());
}

TEST(ExpressionQueryTest, RefusesANegationAnywhereInTheTree)
{
    const TagsIndexPtr snapshot = Snapshot();
    // The negation stands at the root, first, last and deeper down, so no position may slip
    // through. Neither a null operand nor an unknown tag below it may change the message.
    const std::vector<ExpressionPtr> trees = {
        MakeNegation(MakeName("A")),
        MakeNegation(nullptr),
        MakeConjunction({MakeNegation(MakeName("A")), MakeName("B")}),
        MakeConjunction({MakeName("B"), MakeName("A"), MakeNegation(MakeName("unknown"))}),
        MakeDisjunction({MakeName("A"), MakeConjunction({MakeName("B"), MakeNegation(MakeName("A"))})}),
        ParseTagExpression("A AND NOT B"),
    };
    for (const ExpressionPtr& tree : trees)
    {
        EXPECT_THAT([&] { EvaluateExpression(snapshot, Types::COMPUTER, *tree); },
                    ThrowsMessage<std::runtime_error>("Negation is not supported in G2 Tags"));
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
