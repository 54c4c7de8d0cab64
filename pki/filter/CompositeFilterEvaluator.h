#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "DataDefinition/Common/multidatatype_proto.pb.h"
#include "DataDefinition/Filter/compositefilter_proto.pb.h"
#include "DataDefinition/Filter/filter_proto.pb.h"

namespace Brix::Common::Library
{

/// Fills `values` with the current record's values of `symbolId` and returns
/// true, or returns false when the record has no data for that symbol.
using SymbolDataProvider =
    std::function<bool(std::int32_t symbolId, DataDefinition::Common::MultiDataType& values)>;

/// Decides whether a record matches a composite filter, a tree of conditions
/// over the values of its symbols; a record with several rows has one value
/// per row at the same position of each symbol's list, and conditions joined
/// by AND must hold at the same position. Stateless: one instance serves any
/// number of threads; the provider is called on the calling thread once per
/// simple filter. Every failure is an exception: std::runtime_error with the
/// evaluator's text, the calendar's std::out_of_range for an invalid date, the
/// regular-expression library's error for a bad expression.
class CCompositeFilterEvaluator
{
public:
    using Positions = std::set<std::int32_t>;

    bool EvaluateFilter(const DataDefinition::Filter::CompositeFilter& filter,
                        const SymbolDataProvider& provider) const;

    /// Appends the symbol id of every simple filter of the tree that `ids`
    /// does not hold yet, walking the tree breadth-first.
    void CollectSymbolIds(const DataDefinition::Filter::CompositeFilter& filter,
                          std::vector<std::int32_t>& ids) const;

    /// The positions of the symbol's values that satisfy one simple filter.
    Positions EvaluateSingleFilter(const DataDefinition::Filter::Filter& filter,
                                   const SymbolDataProvider& provider) const;
};

}  // namespace Brix::Common::Library
