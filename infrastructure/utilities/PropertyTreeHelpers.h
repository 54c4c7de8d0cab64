#pragma once
// Small lookups on Boost property trees shared by their readers.

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include <string>

namespace Brix::Common::Library
{

/// The child at a dotted path ("a.b.c"), or none when any step is missing.
boost::optional<const boost::property_tree::ptree&> FindPropertyTreeChild(
    const boost::property_tree::ptree& tree, const std::string& path);

}  // namespace Brix::Common::Library
