#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/tags/expressions/Expressions.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Splits an expression text into tokens: spaces separate, parentheses are
/// tokens of their own, double quotes keep spaces and parentheses inside a
/// token. "AND", "OR" and "NOT" are ordinary tokens here.
std::vector<std::string> TokenizeTagExpression(const std::string& text);

/// Parses the tokens from first to last (inclusive); null when that range is
/// no expression. AND and OR have one precedence and split at the first of
/// them; NOT applies to everything after it.
ExpressionPtr ParseTagTokens(const std::vector<std::string>& tokens, std::int32_t first, std::int32_t last);

/// Tokenizes and parses a whole text; null when it holds no expression.
ExpressionPtr ParseTagExpression(const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
