#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "database/tags/blockstore/Expression.h"
#include "database/tags/blockstore/ExpressionVisitor.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// An expression over a list of operands, kept in insertion order.
class CExpressionWithList : public IExpression
{
public:
    CExpressionWithList() = default;
    explicit CExpressionWithList(std::vector<ExpressionPtr> operands) : m_operands(std::move(operands)) {}

    const std::vector<ExpressionPtr>& GetOperands() const { return m_operands; }

protected:
    std::vector<ExpressionPtr> m_operands;
};

/// AND over the operands; no operand selects nothing.
class CConjunctionExpression : public CExpressionWithList
{
public:
    using CExpressionWithList::CExpressionWithList;

    BoolArray<unsigned long> Evaluate(const CIndex& index) const override;
    void Accept(IExpressionVisitor& visitor) const override { visitor.Visit(*this); }
};

/// OR over the operands; no operand selects nothing.
class CDisjunctionExpression : public CExpressionWithList
{
public:
    using CExpressionWithList::CExpressionWithList;

    BoolArray<unsigned long> Evaluate(const CIndex& index) const override;
    void Accept(IExpressionVisitor& visitor) const override { visitor.Visit(*this); }
};

/// NOT of one operand; a null operand selects nothing.
class CNegationExpression : public IExpression
{
public:
    explicit CNegationExpression(ExpressionPtr operand) : m_operand(std::move(operand)) {}

    const ExpressionPtr& GetOperand() const { return m_operand; }

    BoolArray<unsigned long> Evaluate(const CIndex& index) const override;
    void Accept(IExpressionVisitor& visitor) const override { visitor.Visit(*this); }

private:
    ExpressionPtr m_operand;
};

/// The objects that carry one tag; names compare byte for byte.
class CNameExpression : public IExpression
{
public:
    explicit CNameExpression(std::string name) : m_name(std::move(name)) {}

    const std::string& GetName() const { return m_name; }

    BoolArray<unsigned long> Evaluate(const CIndex& index) const override;
    void Accept(IExpressionVisitor& visitor) const override { visitor.Visit(*this); }

private:
    std::string m_name;
};

/// The nodes as shared objects.
boost::shared_ptr<CConjunctionExpression> MakeConjunction(std::vector<ExpressionPtr> operands = {});
boost::shared_ptr<CDisjunctionExpression> MakeDisjunction(std::vector<ExpressionPtr> operands = {});
ExpressionPtr MakeName(std::string name);
ExpressionPtr MakeNegation(ExpressionPtr operand);
/// A disjunction of one name per text, in the order of the list.
ExpressionPtr MakeDisjunctionOfNames(const std::vector<std::string>& names);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
