#pragma once

#include <string>

namespace Brix::Common::Replication
{

/// The SHA-256 of a text's bytes as 64 lowercase hexadecimal digits, first
/// byte first: the content hash that server and agents compare. Throws
/// "CObjectHasher: Failed to computeSHA256 hash" when the digest fails.
std::string ComputeSha256HexText(const std::string& text);

/// The hash helpers of replication.
class CObjectHasher
{
public:
    /// The bytes of a hexadecimal text, two digits (either case) a byte, high
    /// nibble first; the empty text gives no bytes. Throws std::runtime_error
    /// "CObjectHasher: Input hexadecimal string is incomplete or malformed"
    /// for an odd length and "CObjectHasher: Input hexadecimal string
    /// contains unexpected characters" for a pair that is not hexadecimal.
    static std::string HexToBinary(const std::string& text);
};

}  // namespace Brix::Common::Replication
