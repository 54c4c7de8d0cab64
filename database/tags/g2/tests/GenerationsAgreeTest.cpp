// The two generations of the tag store hold the same tags of 130 computers:
// the block store as one bit array per tag (a bit per object column), the
// second generation as one bitmap of object ids per tag. Every expression
// must select the same computers in both.
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "DataDefinition/Filter/filter_proto.pb.h"
#include "database/tags/blockstore/Index.h"
#include "database/tags/expressions/Expressions.h"
#include "database/tags/expressions/TagExpressionParser.h"
#include "database/tags/expressions/TagFilterExpression.h"
#include "database/tags/g2/ExpressionQuery.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

namespace Types = Brix::Common::DataDefinition::StaticObject;
using Brix::Common::DataDefinition::Filter::Filter;
using Brix::Common::DataDefinition::Filter::FilterDefinition;

// 130 columns: three words, the last one partly used.
constexpr std::size_t kObjects = 130;

/// The computer of column c; ids are sparse and unordered against nothing.
int IdOfColumn(std::size_t column)
{
    // Column 0 is id 10, column 1 is id 17 and column 129 is id 913. No column equals its own id,
    // so a result that mixed up the two would not match.
    return static_cast<int>(10 + 7 * column);
}

using Predicate = std::function<bool(std::size_t column)>;

const std::vector<std::pair<std::string, Predicate>>& Tags()
{
    // Built once and returned by reference. The three columns of "my tag" sit at word borders: 1
    // lies in the first word, 64 is the first bit of the second, and 129 is the last used bit of
    // the third.
    static const std::vector<std::pair<std::string, Predicate>> tags = {
        {"web", [](std::size_t c) { return c % 2 == 0; }},
        {"db", [](std::size_t c) { return c % 3 == 0; }},
        {"test", [](std::size_t c) { return c % 5 == 0; }},
        {"my tag", [](std::size_t c) { return c == 1 || c == 64 || c == 129; }},
        // A tag whose objects were all untagged: the block store keeps a
        // clear array, the second generation no entry.
        {"retired", [](std::size_t) { return false; }},
    };
    return tags;
}

Filter MakeFilter(FilterDefinition::Operators op, const std::vector<std::string>& values)
{
    Filter filter;
    filter.set_symbol_id(1);
    filter.set_used_operator(op);
    for (const std::string& value : values)
    {
        filter.mutable_operand()->add_val_string(value);
    }
    return filter;
}

// Fills both stores from the one list in Tags() before each test, so that a difference between
// them comes from how they store or evaluate the tags and not from the data.
class GenerationsAgreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto second = boost::make_shared<TagsG2::TagsIndex>();
        for (const auto& [name, carries] : Tags())
        {
            auto bits = std::make_shared<Fragment>(kObjects);
            std::vector<int> ids;
            for (std::size_t c = 0; c < kObjects; ++c)
            {
                if (carries(c))
                {
                    bits->set(c);
                    // Ids grow with the column, so the list is ascending, as ApplySet requires of
                    // ids to set.
                    ids.push_back(IdOfColumn(c));
                }
            }
            m_first.SetFragment(name, std::move(bits));
            second->ApplySet(true, name, {{Types::COMPUTER, ids}});
        }
        std::vector<TagsG2::TagsG2DataRow> rows;
        TagsG2::SaveCounts counts;
        // The rows are not used. The call also takes entries without ids out of the index, so
        // "retired" cannot remain there as an empty entry.
        second->CollectChangedRows(rows, counts);
        // From here on the index is reached through a pointer to const, like a published snapshot.
        m_second = second;
    }

    /// The computers that the block store selects, by the ids of its columns.
    std::vector<int> FirstGeneration(const IExpression& expression) const
    {
        // The result has one bit per column. Turning the set columns into ids keeps their order,
        // on which the comparison with the other lists depends.
        const BoolArray<unsigned long> bits = expression.Evaluate(m_first);
        std::vector<int> ids;
        for (const std::size_t column : bits.toArray())
        {
            ids.push_back(IdOfColumn(column));
        }
        return ids;
    }

    std::vector<int> SecondGeneration(const IExpression& expression,
                                      std::optional<TagsG2::StaticObjectType> type) const
    {
        return TagsG2::BitmapToIds(TagsG2::EvaluateExpression(m_second, type, expression));
    }

    // Works out the ids from the predicate alone, without either store, so an error that both
    // generations share is still noticed.
    static std::vector<int> Expected(const Predicate& selects)
    {
        std::vector<int> ids;
        for (std::size_t c = 0; c < kObjects; ++c)
        {
            if (selects(c))
            {
                ids.push_back(IdOfColumn(c));
            }
        }
        return ids;
    }

    CIndex m_first;
    TagsG2::TagsIndexPtr m_second;
};

// One expression with the rule it should follow: selects tells for a column whether its computer
// belongs in the result, and what names the case in a failure message.
struct Case
{
    std::string what;
    ExpressionPtr expression;
    Predicate selects;
};

TEST_F(GenerationsAgreeTest, BothGenerationsSelectTheSameObjects)
{
    const Filter inExact = MakeFilter(FilterDefinition::OP_IN_EXACT, {"db", "test"});
    // The value is expression text and not a tag name. Read as a name it would match no tag, and
    // the "report filters" case would select nothing.
    const Filter equal = MakeFilter(FilterDefinition::OP_EQUAL, {"web AND (db OR test)"});
    // The same node appears twice in the "shared subtree" case, so evaluating it once must not
    // spoil the second use. X AND (web OR X) is X again, which is why web does not show in the
    // expected rule.
    const ExpressionPtr shared = MakeDisjunction({MakeName("db"), MakeName("my tag")});
    // The chain "test OR web AND db" has to mean test OR (web AND db). Column 5 tells the
    // groupings apart: it carries test but not db, so (test OR web) AND db would drop it. In
    // "nested objects" only column 64 remains of "my tag", because 1 and 129 are odd and lack web.
    // The two report filters are joined by AND: column 6 passes both, while column 15 has db and
    // test but not web.
    const std::vector<Case> cases = {
        {"name", MakeName("web"), [](std::size_t c) { return c % 2 == 0; }},
        {"quoted name", ParseTagExpression("\"my tag\""),
         [](std::size_t c) { return c == 1 || c == 64 || c == 129; }},
        {"unknown tag", MakeName("nope"), [](std::size_t) { return false; }},
        {"name of another case", MakeName("Web"), [](std::size_t) { return false; }},
        {"tag without objects", MakeName("retired"), [](std::size_t) { return false; }},
        {"and", ParseTagExpression("web AND db"), [](std::size_t c) { return c % 6 == 0; }},
        {"or", ParseTagExpression("web OR test"), [](std::size_t c) { return c % 2 == 0 || c % 5 == 0; }},
        {"and with unknown", ParseTagExpression("web AND nope"), [](std::size_t) { return false; }},
        {"or with unknown", ParseTagExpression("nope OR test"), [](std::size_t c) { return c % 5 == 0; }},
        {"nested text", ParseTagExpression("web AND (db OR test)"),
         [](std::size_t c) { return c % 2 == 0 && (c % 3 == 0 || c % 5 == 0); }},
        {"right-grouped chain", ParseTagExpression("test OR web AND db"),
         [](std::size_t c) { return c % 5 == 0 || c % 6 == 0; }},
        {"nested objects",
         MakeDisjunction({MakeConjunction({MakeName("web"), MakeName("db")}),
                          MakeConjunction({MakeName("my tag"), MakeName("web")})}),
         [](std::size_t c) { return c % 6 == 0 || c == 64; }},
        {"three operands", MakeConjunction({MakeName("web"), MakeName("db"), MakeName("test")}),
         [](std::size_t c) { return c % 30 == 0; }},
        {"shared subtree", MakeConjunction({shared, MakeDisjunction({MakeName("web"), shared})}),
         [](std::size_t c) { return c % 3 == 0 || c == 1 || c == 64 || c == 129; }},
        {"empty conjunction", MakeConjunction(), [](std::size_t) { return false; }},
        {"empty disjunction beside a name", MakeDisjunction({MakeDisjunction(), MakeName("test")}),
         [](std::size_t c) { return c % 5 == 0; }},
        {"report filters", BuildTagFilterExpression({&inExact, &equal}),
         [](std::size_t c) { return (c % 3 == 0 || c % 5 == 0) && c % 2 == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.expression);
        const std::vector<int> expected = Expected(c.selects);
        EXPECT_EQ(FirstGeneration(*c.expression), expected);
        EXPECT_EQ(SecondGeneration(*c.expression, Types::COMPUTER), expected);
        // The index holds computers only, so leaving the type open must change nothing, and asking
        // for staff users must find nothing.
        EXPECT_EQ(SecondGeneration(*c.expression, std::nullopt), expected);
        EXPECT_TRUE(SecondGeneration(*c.expression, Types::STAFF_USER).empty());
    }
}

TEST_F(GenerationsAgreeTest, OnlyTheBlockStoreAnswersNegations)
{
    // The block store complements over its object columns; the second
    // generation keeps no set of all objects to complement against and
    // refuses, so such filters must be answered by the block store.
    const Filter notIn = MakeFilter(FilterDefinition::OP_NOT_IN, {"web", "db"});
    // Negating an unknown tag selects the 130 columns and no more. The unused bits of the last
    // word must stay out, or column 130 would appear as id 920. "nested not" adds the odd
    // multiples of 5, such as 5 and 15, to the columns of "my tag", and the filter leaves columns
    // with neither web nor db, such as 1, 5 and 7.
    const std::vector<Case> cases = {
        {"not", ParseTagExpression("NOT web"), [](std::size_t c) { return c % 2 != 0; }},
        {"and not", ParseTagExpression("web AND NOT db"),
         [](std::size_t c) { return c % 2 == 0 && c % 3 != 0; }},
        {"not of unknown", MakeNegation(MakeName("nope")), [](std::size_t) { return true; }},
        {"nested not",
         MakeDisjunction(
             {MakeName("my tag"), MakeConjunction({MakeName("test"), MakeNegation(MakeName("web"))})}),
         [](std::size_t c) { return c == 1 || c == 64 || c == 129 || (c % 5 == 0 && c % 2 != 0); }},
        {"not in filter", BuildTagFilterExpression({&notIn}),
         [](std::size_t c) { return c % 2 != 0 && c % 3 != 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstGeneration(*c.expression), Expected(c.selects));
        // The second generation refuses the whole expression, even where only one operand is
        // negated, as in "web AND NOT db". A caller gets an exception and never a partial list.
        EXPECT_THAT([&] { SecondGeneration(*c.expression, Types::COMPUTER); },
                    ::testing::ThrowsMessage<std::runtime_error>("Negation is not supported in G2 Tags"));
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
