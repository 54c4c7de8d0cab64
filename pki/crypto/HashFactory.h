#pragma once
// The hash factory and the small routines on hash objects.

#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/crypto/HashAlgorithm.h"

namespace Brix::Pki
{

/// A new, initialised hash object for identifiers 1 to 12; empty for any
/// other identifier or when memory is short. Never shared between digests.
CountedPtr<IHashAlgorithm> CreateHashAlgorithm(int32_t algorithmId);

/// Digest size in bytes of an identifier, 0 outside 1 to 12.
int32_t GetHashSizeForId(int32_t algorithmId);

/// Initialize, then Final over the bytes: the finished digest (GetHashSize
/// bytes, valid until the object is used again); null for null bytes or object.
const uint8_t* ComputeHash(IHashAlgorithm* hash, const uint8_t* data, size_t offset, size_t length);

/// Copies the last digest into `output`; false when the copy fails (also for size 0).
bool GetHashBytes(IHashAlgorithm* hash, ByteArray& output);

/// The dotted object identifier of the object's digest algorithm (for a
/// DigestInfo); null for a null object, SHA-512/256 and unknown identifiers.
const char* DigestOidForHashId(const IHashAlgorithm* hash);

}  // namespace Brix::Pki
