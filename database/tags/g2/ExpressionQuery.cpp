/*
 * Answers a tag expression with a bitmap of object ids by walking the tree with a visitor. A name
 * fetches its bitmap from the index snapshot, and a list node evaluates each operand with a
 * visitor of its own and folds the results with AND or OR.
 */
#include "database/tags/g2/ExpressionQuery.h"

#include <stdexcept>
#include <utility>

#include "database/tags/expressions/Expressions.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{
namespace
{

/// Evaluates an expression on one index snapshot into a bitmap of object ids.
/// Made for one query and visited once from the root; it keeps the snapshot
/// alive meanwhile.
class TagsG1ExpressionsVisitor : public IExpressionVisitor
{
public:
    TagsG1ExpressionsVisitor(TagsIndexPtr index, std::optional<StaticObjectType> objectType)
        : m_index(std::move(index)), m_objectType(objectType)
    {
    }

    roaring::Roaring& GetResult() { return m_result; }

    void Visit(const CConjunctionExpression& expression) override
    {
        Combine(expression, [](roaring::Roaring& into, const roaring::Roaring& operand) { into &= operand; });
    }

    void Visit(const CDisjunctionExpression& expression) override
    {
        Combine(expression, [](roaring::Roaring& into, const roaring::Roaring& operand) { into |= operand; });
    }

    void Visit(const CNegationExpression&) override
    {
        // The exception leaves through every enclosing Accept, so one negation fails the whole
        // query, even under a disjunction whose other operands have ids.
        throw std::runtime_error("Negation is not supported in G2 Tags");
    }

    void Visit(const CNameExpression& expression) override
    {
        // Without an index each name selects nothing.
        m_result = m_index ? m_index->GetBitmap(expression.GetName(), m_objectType) : roaring::Roaring();
    }

private:
    template <class Op>
    void Combine(const CExpressionWithList& expression, Op op)
    {
        m_result = roaring::Roaring();
        const auto& operands = expression.GetOperands();
        if (operands.empty())
        {
            return;
        }
        // The fold starts from the first operand and not from an empty bitmap, which would make
        // each intersection empty. For {1, 2, 3} AND {2, 3, 5} it starts at {1, 2, 3} and ends at
        // {2, 3}.
        TagsG1ExpressionsVisitor first(m_index, m_objectType);
        operands.front()->Accept(first);
        // There is no early exit once an intersection is empty, so a negation in a later operand
        // still throws.
        for (std::size_t i = 1; i < operands.size(); ++i)
        {
            TagsG1ExpressionsVisitor next(m_index, m_objectType);
            operands[i]->Accept(next);
            op(first.m_result, next.m_result);
        }
        m_result = std::move(first.m_result);
    }

    TagsIndexPtr m_index;
    std::optional<StaticObjectType> m_objectType;
    roaring::Roaring m_result;
};

}  // namespace

roaring::Roaring EvaluateExpression(const TagsIndexPtr& index, std::optional<StaticObjectType> objectType,
                                    const IExpression& expression)
{
    TagsG1ExpressionsVisitor visitor(index, objectType);
    expression.Accept(visitor);
    // GetResult() returns a reference, so without the move the bitmap would be copied; the visitor
    // ends here anyway.
    return std::move(visitor.GetResult());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
