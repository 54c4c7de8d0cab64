/*
 * Renders an expression tree as one line of text, so that tests can compare whole trees as
 * strings. Of() sends a fresh visitor into each node, and the Visit methods call Of() again for
 * the operands, so a visitor's m_text only ever holds the text of its own node.
 */
#pragma once

#include <string>

#include "database/tags/expressions/Expressions.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A tree as text, to compare parses: names in single quotes, AND(...),
/// OR(...) and NOT(...) around their operands, "null" for no expression.
class ExpressionText : public IExpressionVisitor
{
public:
    static std::string Of(const ExpressionPtr& expression)
    {
        if (!expression)
        {
            return "null";
        }
        ExpressionText text;
        expression->Accept(text);
        return text.m_text;
    }

    void Visit(const CConjunctionExpression& expression) override { List("AND", expression); }
    void Visit(const CDisjunctionExpression& expression) override { List("OR", expression); }
    void Visit(const CNegationExpression& expression) override
    {
        m_text = "NOT(" + Of(expression.GetOperand()) + ")";
    }
    void Visit(const CNameExpression& expression) override { m_text = "'" + expression.GetName() + "'"; }

private:
    // The brackets are written even around no operand or a single one, so "AND()" and "AND('a')"
    // stay distinct from "null" and "'a'".
    void List(const std::string& op, const CExpressionWithList& expression)
    {
        m_text = op + "(";
        // Empty before the first operand only, which gives "OR('a', 'b')" without a leading comma.
        const char* separator = "";
        for (const ExpressionPtr& operand : expression.GetOperands())
        {
            m_text += separator + Of(operand);
            separator = ", ";
        }
        m_text += ")";
    }

    std::string m_text;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
