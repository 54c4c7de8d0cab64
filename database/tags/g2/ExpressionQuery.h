#pragma once

#include <optional>

#include "database/tags/blockstore/Expression.h"
#include "database/tags/g2/RoaringBitmap.h"
#include "database/tags/g2/TagsIndex.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// The ids of the objects that a tag expression selects on an index snapshot:
/// names by TagsIndex::GetBitmap with the given type (all types when empty),
/// conjunctions as intersections, disjunctions as unions; an empty list
/// selects nothing. A negation anywhere in the tree throws std::runtime_error
/// "Negation is not supported in G2 Tags": without the set of all objects a
/// bitmap index cannot complement.
roaring::Roaring EvaluateExpression(const TagsIndexPtr& index, std::optional<StaticObjectType> objectType,
                                    const IExpression& expression);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
