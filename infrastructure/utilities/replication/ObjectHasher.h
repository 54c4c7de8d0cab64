#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Brix::Common::Replication
{

class CTransactionRecord;

/// The SHA-256 of a text's bytes as 64 lowercase hexadecimal digits, first
/// byte first: the content hash that server and agents compare. Throws
/// "CObjectHasher: Failed to computeSHA256 hash" when the digest fails.
std::string ComputeSha256HexText(const std::string& text);

/// The hash helpers of replication. Stateless; any thread.
class CObjectHasher
{
public:
    /// As ComputeSha256HexText.
    static std::string ComputeSHA256Hex(const std::string& bytes) { return ComputeSha256HexText(bytes); }
    /// Hexadecimal text (either case) to bytes; throws for an odd length or a
    /// character that is no hexadecimal digit.
    static std::string HexToBinary(const std::string& text);
    /// One SHA-256 (32 raw bytes) over the objects in UUID order whose type is
    /// in `types` (every object when `types` is empty): per object its UUID
    /// as lower-case text with dashes, then its hash text.
    static std::string ComputeHashSHA256(
        const std::map<boost::uuids::uuid, std::shared_ptr<CTransactionRecord>>& objects,
        const std::set<std::int32_t>& types);
};

}  // namespace Brix::Common::Replication
