#pragma once

#include "database/tags/blockstore/BoolArray.h"

namespace boost
{
template <class T>
class shared_ptr;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CIndex;
class IExpressionVisitor;

/// A tag expression: a tag name, the negation of an expression, or the
/// conjunction or disjunction of a list of expressions. Immutable once built
/// and shared by pointer, so sub-expressions may be shared between trees.
///
/// Both generations of the tag store answer it: the block store evaluates it
/// on its index into one bit per attribute column, the second generation
/// walks it with a visitor over its bitmaps.
class IExpression
{
public:
    virtual ~IExpression() = default;

    /// The columns of the block-store index whose objects match; a new array
    /// per call.
    virtual BoolArray<unsigned long> Evaluate(const CIndex& index) const = 0;

    /// Calls the visitor's overload of this expression's own class.
    virtual void Accept(IExpressionVisitor& visitor) const = 0;
};

/// Expressions and their operands are held and shared through this pointer.
using ExpressionPtr = boost::shared_ptr<IExpression>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
