/*
 * Looks up each listed schema path in protobuf's generated pool. The lookup itself builds a
 * descriptor that isn't built yet, so the loop does more than check.
 */
#include "schemas/SchemaRegistry.h"

#include <google/protobuf/descriptor.h>

#include <stdexcept>

namespace Brix::Common::Schemas
{
std::size_t EnsureSchemaFilesRegistered()
{
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    for (const auto& name : SchemaFileNames())
    {
        if (pool->FindFileByName(name) == nullptr)
        {
            throw std::runtime_error("Schema file is not registered: " + name);
        }
    }
    return SchemaFileNames().size();
}
}  // namespace Brix::Common::Schemas
