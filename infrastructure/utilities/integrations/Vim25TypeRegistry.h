#pragma once
// The process-wide registry from vim25 type names to creators of new, empty
// objects of those types. Filled before main, read-only afterwards.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "infrastructure/utilities/integrations/standin/Vim25Types.h"

namespace urn::vim25
{

using TypeCreator = std::function<IBaseType*()>;

/// The registry, ordered by name (byte-wise).
const std::map<std::string, TypeCreator>& GetTypeRegistry();

/// A new object of the named type, owned by the caller; throws
/// std::out_of_range "map::at" for a name that is not registered.
std::unique_ptr<IBaseType> CreateByTypeName(const std::string& name);

}  // namespace urn::vim25
