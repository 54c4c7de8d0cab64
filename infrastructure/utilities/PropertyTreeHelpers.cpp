/*
 * Resolves the path with an explicit "." separator and returns a reference into the caller's tree,
 * not a copy.
 */
#include "infrastructure/utilities/PropertyTreeHelpers.h"

namespace Brix::Common::Library
{

boost::optional<const boost::property_tree::ptree&> FindPropertyTreeChild(
    const boost::property_tree::ptree& tree, const std::string& path)
{
    return tree.get_child_optional(boost::property_tree::ptree::path_type(path, '.'));
}

}  // namespace Brix::Common::Library
