#pragma once

#include <cstdint>
#include <map>

#include "DataDefinition/Filter/filter_proto.pb.h"

namespace Brix::Symbols::Server
{

using FilterDefinition = Brix::Common::DataDefinition::Filter::FilterDefinition;
/// Symbol id to the filter definition of that symbol, ascending.
using FilterDefinitionMap = std::map<std::int32_t, FilterDefinition>;

/// Replaces whatever the map holds with the 1,730 filter definitions: each
/// with is_repeated true and is_required false (both present), its symbol id
/// and its operators in table order; is_visible is never set. A symbol the
/// map holds already keeps its first definition. Only exhausted memory
/// throws, leaving the definitions inserted before.
void FillFilterDefinitions(FilterDefinitionMap& definitions);

}  // namespace Brix::Symbols::Server
