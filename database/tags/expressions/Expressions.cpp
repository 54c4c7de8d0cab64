/*
 * Evaluates a tree of tag expressions against an index and returns a bit array of the matches.
 * Name nodes take their bits from the index, and the other nodes evaluate their operands
 * recursively and combine the results word by word. Operand arrays may differ in length, so the
 * list nodes adjust the result before they touch its words. The Make functions build the nodes as
 * shared objects and take over the operands given to them.
 */
#include "database/tags/expressions/Expressions.h"

#include <boost/make_shared.hpp>

#include "database/tags/blockstore/Index.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Bits = BoolArray<unsigned long>;

BoolArray<unsigned long> CConjunctionExpression::Evaluate(const CIndex& index) const
{
    // Needed before front(), which is undefined on an empty list. The operands themselves must not
    // be null, as they are called unchecked.
    if (m_operands.empty())
    {
        return {};
    }
    Bits result = m_operands.front()->Evaluate(index);
    for (std::size_t i = 1; i < m_operands.size(); ++i)
    {
        const Bits operand = m_operands[i]->Evaluate(index);
        // A shorter operand cuts the result to its length: what it lacks is clear.
        if (operand.numberOfWords() < result.numberOfWords())
        {
            // Cutting first keeps getWord on the operand in range: 3 words AND 2 words gives 2.
            // With equal word counts the result keeps the bit length of the first operand.
            result.setSizeInBits(operand.sizeInBits());
        }
        for (std::size_t k = 0; k < result.numberOfWords(); ++k)
        {
            result.setWord(k, result.getWord(k) & operand.getWord(k));
        }
    }
    return result;
}

BoolArray<unsigned long> CDisjunctionExpression::Evaluate(const CIndex& index) const
{
    if (m_operands.empty())
    {
        return {};
    }
    Bits result = m_operands.front()->Evaluate(index);
    for (std::size_t i = 1; i < m_operands.size(); ++i)
    {
        const Bits operand = m_operands[i]->Evaluate(index);
        // A longer operand extends the result with clear words to its length.
        if (operand.numberOfWords() > result.numberOfWords())
        {
            result.setSizeInBits(operand.sizeInBits());
        }
        // Only the operand's words are visited; words of a longer result stay as they are.
        for (std::size_t k = 0; k < operand.numberOfWords(); ++k)
        {
            result.setWord(k, result.getWord(k) | operand.getWord(k));
        }
    }
    return result;
}

BoolArray<unsigned long> CNegationExpression::Evaluate(const CIndex& index) const
{
    if (!m_operand)
    {
        return {};
    }
    // The flip covers just the operand's length, so an empty array stays empty under NOT.
    Bits result = m_operand->Evaluate(index);
    result.inplace_logicalnot();  // also clears the bits of the last word beyond the length
    return result;
}

BoolArray<unsigned long> CNameExpression::Evaluate(const CIndex& index) const
{
    // An index without tags has no width yet: every name selects nothing.
    if (index.size() == 0)
    {
        return {};
    }
    if (const FragmentPtr fragment = index.GetReadableFragmentBy(m_name))
    {
        return *fragment;
    }
    // An unknown name gets the index's full width, not an empty array, so a negation around it has
    // bits to flip.
    return Bits(index.GetBoolArraySizeInBits());
}

boost::shared_ptr<CConjunctionExpression> MakeConjunction(std::vector<ExpressionPtr> operands)
{
    return boost::make_shared<CConjunctionExpression>(std::move(operands));
}

boost::shared_ptr<CDisjunctionExpression> MakeDisjunction(std::vector<ExpressionPtr> operands)
{
    return boost::make_shared<CDisjunctionExpression>(std::move(operands));
}

ExpressionPtr MakeName(std::string name)
{
    return boost::make_shared<CNameExpression>(std::move(name));
}

ExpressionPtr MakeNegation(ExpressionPtr operand)
{
    return boost::make_shared<CNegationExpression>(std::move(operand));
}

// An empty list gives a disjunction without operands, which selects nothing.
ExpressionPtr MakeDisjunctionOfNames(const std::vector<std::string>& names)
{
    std::vector<ExpressionPtr> operands;
    operands.reserve(names.size());
    for (const std::string& name : names)
    {
        operands.push_back(MakeName(name));
    }
    return MakeDisjunction(std::move(operands));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
