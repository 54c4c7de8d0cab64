/*
 * Computes SHA-256 over a single text or over a set of transaction records, and converts
 * hexadecimal text to bytes. The text hash comes back as hexadecimal, the record hash as raw
 * bytes, so the two results are not directly comparable. A nonzero result from a digest call
 * becomes an exception.
 */
#include "infrastructure/utilities/replication/ObjectHasher.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include <boost/uuid/uuid_io.hpp>

#include "infrastructure/utilities/replication/TransactionRecord.h"
#include "pki/crypto/Sha256.h"

namespace Brix::Common::Replication
{

std::string ComputeSha256HexText(const std::string& text)
{
    // Gives the digest call a valid address for empty text; the length passed is still 0, so this
    // byte is not hashed.
    static const char kEmpty = 0;
    std::array<std::uint8_t, 32> digest{};
    if (Brix::Pki::Sha256(text.empty() ? &kEmpty : text.data(), text.size(), digest.data(), digest.size()) !=
        0)
        throw std::runtime_error("CObjectHasher: Failed to computeSHA256 hash");
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const auto byte : digest)
    {
        // The high half comes first: byte 0xA5 becomes "a5".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace Brix::Common::Replication

namespace Brix::Common::Replication
{

namespace
{

// Returns -1 for a non-digit, so the caller can test for failure by sign.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string CObjectHasher::HexToBinary(const std::string& text)
{
    if (text.size() % 2 != 0)
        throw std::runtime_error("CObjectHasher: Input hexadecimal string is incomplete or malformed");
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            throw std::runtime_error(
                "CObjectHasher: Input hexadecimal string contains unexpected characters");
        // "41" gives 4 and 1, which combine to 0x41.
        bytes += static_cast<char>((high << 4) | low);
    }
    return bytes;
}

std::string CObjectHasher::ComputeHashSHA256(
    const std::map<boost::uuids::uuid, std::shared_ptr<CTransactionRecord>>& objects,
    const std::set<std::int32_t>& types)
{
    Brix::Pki::CSha256Context context{};
    if (const int error = Brix::Pki::Sha256Init(&context); error != 0)
        throw std::runtime_error("ComputeHashSHA256: sha256_init failed: " + std::to_string(error));
    // The map iterates in UUID order, so equal contents give the same digest however the map was
    // filled. A record left out by type adds nothing, not even its UUID. Records must not be null.
    for (const auto& [uuid, record] : objects)
    {
        if (!types.empty() && types.count(record->GetObjectType()) == 0)
            continue;
        const std::string text = boost::uuids::to_string(uuid) + record->GetHash();
        if (const int error = Brix::Pki::Sha256Update(&context, text.data(), text.size()); error != 0)
            throw std::runtime_error("ComputeHashSHA256: sha256_update failed: " + std::to_string(error));
    }
    std::string digest(32, '\0');
    if (const int error =
            Brix::Pki::Sha256Final(&context, reinterpret_cast<std::uint8_t*>(digest.data()), digest.size());
        error != 0)
        throw std::runtime_error("ComputeHashSHA256: sha256_final failed: " + std::to_string(error));
    return digest;
}

}  // namespace Brix::Common::Replication
