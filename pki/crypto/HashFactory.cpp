/*
 * Maps hash identifiers to new hash objects, digest sizes and object identifiers, and runs or
 * copies digests through the common interface. Sizes and object identifiers come from one table
 * but the objects from a separate switch, so both must change together when an identifier is
 * added. An object's own identifier leads back to its table entry.
 */
#include "pki/crypto/HashFactory.h"

#include "pki/crypto/HashAlgorithmMD2.h"
#include "pki/crypto/HashAlgorithmMD5.h"
#include "pki/crypto/HashAlgorithmSHA1.h"
#include "pki/crypto/HashAlgorithmSHA2.h"
#include "pki/crypto/HashAlgorithmSHA3.h"

namespace Brix::Pki
{

namespace
{

struct HashEntry
{
    int32_t size;
    const char* digestOid;
};

// Indexed by hash identifier 1 to 12.
constexpr HashEntry kHashes[12] = {{16, "1.2.840.113549.2.2"},     {16, "1.2.840.113549.2.5"},
                                   {20, "1.3.14.3.2.26"},          {28, "2.16.840.1.101.3.4.2.4"},
                                   {32, "2.16.840.1.101.3.4.2.1"}, {48, "2.16.840.1.101.3.4.2.2"},
                                   {64, "2.16.840.1.101.3.4.2.3"}, {32, nullptr},
                                   {28, "2.16.840.1.101.3.4.2.7"}, {32, "2.16.840.1.101.3.4.2.8"},
                                   {48, "2.16.840.1.101.3.4.2.9"}, {64, "2.16.840.1.101.3.4.2.10"}};

const HashEntry* Lookup(int32_t algorithmId)
{
    return algorithmId >= 1 && algorithmId <= 12 ? &kHashes[algorithmId - 1] : nullptr;
}

}  // namespace

CountedPtr<IHashAlgorithm> CreateHashAlgorithm(int32_t algorithmId)
{
    switch (algorithmId)
    {
        case 1:
            // The pointer to the derived class converts to the interface by moving its reference,
            // so the count stays 1; an empty result stays empty.
            return MakeCounted<HashAlgorithmMD2>();
        case 2:
            return MakeCounted<HashAlgorithmMD5>();
        case 3:
            return MakeCounted<HashAlgorithmSHA1>();
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            // Identifiers 4 to 8 become variants 1 to 5: 5 gives variant 2, SHA-256.
            return MakeCounted<HashAlgorithmSHA2>(algorithmId - 3);
        case 9:
        case 10:
        case 11:
        case 12:
            return MakeCounted<HashAlgorithmSHA3>(algorithmId - 8);
        default:
            return {};
    }
}

int32_t GetHashSizeForId(int32_t algorithmId)
{
    const HashEntry* entry = Lookup(algorithmId);
    return entry ? entry->size : 0;
}

const uint8_t* ComputeHash(IHashAlgorithm* hash, const uint8_t* data, size_t offset, size_t length)
{
    // Null data is refused even with length 0, so hashing an empty message needs a non-null
    // pointer.
    if (!hash || !data)
        return nullptr;
    // Restarts the object, so input already fed through Update is lost.
    hash->Initialize();
    return hash->Final(data, offset, length);
}

bool GetHashBytes(IHashAlgorithm* hash, ByteArray& output)
{
    if (!hash)
        return false;
    // Meant for use after Final: an MD5 object never finished would deliver 16 zero bytes.
    return output.Assign(hash->GetHashSize(), hash->GetHashValue());
}

const char* DigestOidForHashId(const IHashAlgorithm* hash)
{
    if (!hash)
        return nullptr;
    // A SHA-2 or SHA-3 object with an unknown variant reports identifier 0 and so yields null.
    const HashEntry* entry = Lookup(hash->GetAlgorithmId());
    return entry ? entry->digestOid : nullptr;
}

}  // namespace Brix::Pki
