/*
 * Builds a name-to-creator map once during static initialisation and creates objects by looking
 * names up in it.
 */
#include "infrastructure/utilities/integrations/Vim25TypeRegistry.h"

namespace urn::vim25
{

namespace
{

std::map<std::string, TypeCreator> MakeRegistry()
{
    std::map<std::string, TypeCreator> registry;
// Each list entry becomes one creator keyed by the type's spelling; the base is unused.
#define X(name, base) registry.emplace(#name, [] { return static_cast<IBaseType*>(new name()); });
#include "infrastructure/utilities/integrations/standin/Vim25Types.def"
#undef X
    return registry;
}

// Static initialisers in other source files must not rely on this being filled.
const std::map<std::string, TypeCreator> kRegistry = MakeRegistry();

}  // namespace

const std::map<std::string, TypeCreator>& GetTypeRegistry()
{
    return kRegistry;
}

std::unique_ptr<IBaseType> CreateByTypeName(const std::string& name)
{
    return std::unique_ptr<IBaseType>(kRegistry.at(name)());
}

}  // namespace urn::vim25
