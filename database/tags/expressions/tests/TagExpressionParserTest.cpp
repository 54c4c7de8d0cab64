/*
 * Pins down the grammar of tag expressions in two steps: how a text splits into tokens, and which
 * tree the tokens give. Trees are compared through their text form, where "null" stands for a text
 * that does not parse. The last test calls the token parser directly with index ranges.
 */
#include "database/tags/expressions/TagExpressionParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/tags/expressions/tests/ExpressionText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::ElementsAreArray;

struct TokenCase
{
    std::string text;
    std::vector<std::string> tokens;
};

TEST(TagExpressionParserTest, TokenizesBySpacesParenthesesAndQuotes)
{
    // Only the space separates; a tab stays inside the name. Quotes keep spaces and parentheses in
    // a token but do not end it, so x"y z" is the single token xy z. A missing closing quote runs
    // to the end of the text, and an empty pair of quotes gives no token.
    const std::vector<TokenCase> cases = {
        {"", {}},
        {"   ", {}},
        {"web", {"web"}},
        {"  a   AND b ", {"a", "AND", "b"}},
        {"(a OR b)", {"(", "a", "OR", "b", ")"}},
        {"x(y)z", {"x", "(", "y", ")", "z"}},
        {"\"my tag\" OR other", {"my tag", "OR", "other"}},
        {"\"(a) b\"", {"(a) b"}},
        {"x\"y z\"", {"xy z"}},
        {"\"a\"\"b\"", {"ab"}},
        {"\"unclosed tag", {"unclosed tag"}},
        {"\"AND\"", {"AND"}},
        {"a\tb", {"a\tb"}},
        {"a&b", {"a&b"}},
        {"\"\"", {}},
    };
    for (const TokenCase& c : cases)
    {
        EXPECT_THAT(TokenizeTagExpression(c.text), ElementsAreArray(c.tokens)) << "text: [" << c.text << "]";
    }
}

struct ParseCase
{
    std::string text;
    std::string tree;
};

TEST(TagExpressionParserTest, ParsesTextsIntoTrees)
{
    // Operators have no precedence: the first one splits the tokens and the rest becomes its right
    // operand, so "a AND b OR c" is a AND (b OR c). A lone token is a name, even "NOT" or "(". A
    // text that opens with a parenthesis parses only when the closing one ends it, hence null for
    // "(a OR b) AND c". Quotes are gone after tokenizing, so a quoted AND is no different from a
    // bare one, and operators count only in upper case.
    const std::vector<ParseCase> cases = {
        {"web", "'web'"},
        {"NOT web", "NOT('web')"},
        {"NOT", "'NOT'"},
        {"AND", "'AND'"},
        {"(", "'('"},
        {"NOT NOT a", "NOT(NOT('a'))"},
        {"NOT a AND b", "NOT(AND('a', 'b'))"},
        {"a AND b", "AND('a', 'b')"},
        {"a OR b", "OR('a', 'b')"},
        {"a AND b OR c", "AND('a', OR('b', 'c'))"},
        {"a OR b AND c", "OR('a', AND('b', 'c'))"},
        {"(a OR b)", "OR('a', 'b')"},
        {"((a))", "'a'"},
        {"a AND (b OR c)", "AND('a', OR('b', 'c'))"},
        {"a AND NOT b", "AND('a', NOT('b'))"},
        {"(a OR b) AND c", "null"},
        {"(a) AND (b)", "null"},
        {"()", "null"},
        {"AND a", "null"},
        {"a AND", "null"},
        {"a b", "null"},
        {"NOT a b", "null"},
        {"", "null"},
        {"    ", "null"},
        {"\"my tag\" OR other", "OR('my tag', 'other')"},
        {"\"a OR b\"", "'a OR b'"},
        {"\"AND\" a b", "null"},
        {"\"unclosed a", "'unclosed a'"},
        {"x\"y z\"", "'xy z'"},
        {"and or not", "null"},
        {"a and b", "null"},
        {"Web AND web", "AND('Web', 'web')"},
    };
    for (const ParseCase& c : cases)
    {
        EXPECT_EQ(ExpressionText::Of(ParseTagExpression(c.text)), c.tree) << "text: [" << c.text << "]";
    }
}

TEST(TagExpressionParserTest, ParsesSubRangesAndRefusesRangesOutsideTheTokens)
{
    // Both bounds are inclusive: 1 to 3 covers a, OR, b and leaves out x and y.
    const std::vector<std::string> tokens = {"x", "a", "OR", "b", "y"};
    EXPECT_EQ(ExpressionText::Of(ParseTagTokens(tokens, 1, 3)), "OR('a', 'b')");
    EXPECT_EQ(ExpressionText::Of(ParseTagTokens(tokens, 4, 4)), "'y'");
    // A range whose end lies before its start is empty and gives null, as do a negative start and
    // an end past the last index, here 4.
    EXPECT_EQ(ExpressionText::Of(ParseTagTokens(tokens, 3, 2)), "null");
    EXPECT_EQ(ExpressionText::Of(ParseTagTokens(tokens, -1, 2)), "null");
    EXPECT_EQ(ExpressionText::Of(ParseTagTokens(tokens, 3, 5)), "null");
    EXPECT_EQ(ExpressionText::Of(ParseTagTokens({}, 0, -1)), "null");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
