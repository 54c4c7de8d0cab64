#pragma once

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CConjunctionExpression;
class CDisjunctionExpression;
class CNegationExpression;
class CNameExpression;

/// Double dispatch over the tag expression classes: each expression's
/// Accept calls the overload of its own class.
class IExpressionVisitor
{
public:
    virtual ~IExpressionVisitor() = default;

    virtual void Visit(const CConjunctionExpression& expression) = 0;
    virtual void Visit(const CDisjunctionExpression& expression) = 0;
    virtual void Visit(const CNegationExpression& expression) = 0;
    virtual void Visit(const CNameExpression& expression) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
