#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace Brix::Common::Library
{

/// The static-object types against which the security store checks a
/// changed object's type (18 numbers, groups first, dashboards last).
std::vector<std::int32_t> GetHierarchyObjectTypes();

/// Calls a stored value-to-text translator; throws "Translator functor set to
/// nullptr" when it is empty.
template <typename Result, typename Value>
Result InvokeTranslator(const std::function<Result(const Value&)>& translator, const Value& value)
{
    if (!translator)
        throw std::runtime_error("Translator functor set to nullptr");
    return translator(value);
}

}  // namespace Brix::Common::Library
