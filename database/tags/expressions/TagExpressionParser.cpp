/*
 * Turns an expression text into a tree of expression nodes in two steps. The tokenizer cuts the
 * text into strings, then ParseTagTokens works recursively on index ranges of that one list
 * without copying it. A null result from an inner range makes the enclosing ranges null too, so a
 * caller gets a whole tree or nothing.
 */
#include "database/tags/expressions/TagExpressionParser.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// Empty tokens are dropped, so runs of spaces add nothing. The clear is needed because a
// moved-from string has an unspecified value.
void Emit(std::string& token, std::vector<std::string>& tokens)
{
    if (!token.empty())
    {
        tokens.push_back(std::move(token));
        token.clear();
    }
}

}  // namespace

std::vector<std::string> TokenizeTagExpression(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string token;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            // Quoted bytes join the current token as they are; an unclosed
            // quote takes the rest of the text.
            const std::size_t close = text.find('"', i + 1);
            const std::size_t end = close == std::string::npos ? text.size() : close;
            token.append(text, i + 1, end - i - 1);
            // The loop's increment then steps over the closing quote. For a"b c"d the quote is at
            // 1 and its end at 5, three bytes are appended, and the token becomes ab cd.
            i = end;
        }
        else if (c == '(' || c == ')')
        {
            // The pending token goes out first to keep the order: a(b gives a, ( and b.
            Emit(token, tokens);
            tokens.emplace_back(1, c);
        }
        else if (c == ' ')
        {
            Emit(token, tokens);
        }
        else
        {
            token.push_back(c);
        }
    }
    Emit(token, tokens);
    return tokens;
}

ExpressionPtr ParseTagTokens(const std::vector<std::string>& tokens, std::int32_t first, std::int32_t last)
{
    // Recursion reaches empty ranges when an operator lacks a side: in "a AND" the right range is
    // 2 to 1.
    if (last < first || first < 0 || static_cast<std::size_t>(last) >= tokens.size())
    {
        return nullptr;
    }
    if (first == last)
    {
        return MakeName(tokens[first]);  // a lone operator or parenthesis is a tag name too
    }
    // Tested before the search for operators, so "NOT a AND b" becomes NOT (a AND b).
    if (tokens[first] == "NOT")
    {
        ExpressionPtr operand = ParseTagTokens(tokens, first + 1, last);
        return operand ? MakeNegation(std::move(operand)) : nullptr;
    }
    // Outer parentheses are dropped without matching them against inner ones.
    if (last - first != 1 && tokens[first] == "(" && tokens[last] == ")")
    {
        return ParseTagTokens(tokens, first + 1, last - 1);
    }
    for (std::int32_t i = first; i <= last; ++i)
    {
        const std::string& token = tokens[i];
        if (token != "AND" && token != "OR")
        {
            continue;
        }
        // Splitting at the first operator groups to the right: "a AND b OR c" becomes a AND (b OR
        // c).
        ExpressionPtr left = ParseTagTokens(tokens, first, i - 1);
        ExpressionPtr right = ParseTagTokens(tokens, i + 1, last);
        if (!left || !right)
        {
            return nullptr;
        }
        if (token == "AND")
        {
            return MakeConjunction({std::move(left), std::move(right)});
        }
        return MakeDisjunction({std::move(left), std::move(right)});
    }
    // Several tokens without an operator, such as "red car", are no expression.
    return nullptr;
}

ExpressionPtr ParseTagExpression(const std::string& text)
{
    const std::vector<std::string> tokens = TokenizeTagExpression(text);
    // An empty text gives last = -1, which the range check turns into null; the cast to signed
    // comes before the subtraction for that reason.
    return ParseTagTokens(tokens, 0, static_cast<std::int32_t>(tokens.size()) - 1);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
