#pragma once

#include <string>

namespace Brix::Common::TraceLog
{

/// Archives a rotated log file: compresses `path` into `path` + ".gz" (gzip,
/// default level) and deletes `path`. When compression fails the partial
/// ".gz" file is deleted and `path` is left in place. Reports nothing.
void CompressRotatedFile(const std::string& path);

}  // namespace Brix::Common::TraceLog
