#include "infrastructure/utilities/HierarchyObjectTypes.h"

namespace Brix::Common::Library
{

namespace
{

// Filled during static initialisation and only read afterwards.
const std::vector<std::int32_t> kHierarchyObjectTypes = {10, 70, 11, 111, 110, 112, 22, 24, 81,
                                                         82, 83, 85, 84,  54,  51,  52, 53, 92};

}  // namespace

std::vector<std::int32_t> GetHierarchyObjectTypes()
{
    return kHierarchyObjectTypes;
}

}  // namespace Brix::Common::Library
