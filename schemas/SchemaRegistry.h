#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Brix::Common::Schemas
{
// Paths of every schema file compiled into the schema library, as registered in
// the generated descriptor pool ("DataDefinition/Common/uuid_protobuf.proto").
const std::vector<std::string>& SchemaFileNames();

// Builds the descriptors of every schema file of the library in the generated
// pool and checks that each one is there. Calling it also ties the caller to the
// library, so its registration has run before the caller uses reflection.
// Throws std::runtime_error naming the first file that is missing.
std::size_t EnsureSchemaFilesRegistered();
}  // namespace Brix::Common::Schemas
