#pragma once

#include <string>

namespace Brix::Common::Replication
{

/// The SHA-256 of a text's bytes as 64 lowercase hexadecimal digits, first
/// byte first: the content hash that server and agents compare. Throws
/// "CObjectHasher: Failed to computeSHA256 hash" when the digest fails.
std::string ComputeSha256HexText(const std::string& text);

}  // namespace Brix::Common::Replication
