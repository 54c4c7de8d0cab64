#pragma once
// The hash object interface through which the library computes every digest,
// and the common base of its implementations. Hash identifiers: 1 MD2, 2 MD5,
// 3 SHA-1, 4 SHA-224, 5 SHA-256, 6 SHA-384, 7 SHA-512, 8 SHA-512/256,
// 9 SHA3-224, 10 SHA3-256, 11 SHA3-384, 12 SHA3-512; 0 means none.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

class IHashAlgorithm
{
public:
    virtual ~IHashAlgorithm() = default;

    /// Starts a new digest.
    virtual void Initialize() = 0;
    /// Adds `length` bytes from data + offset; null data or length 0 adds nothing.
    virtual void Update(const uint8_t* data, size_t offset, size_t length) = 0;
    /// Adds the bytes as Update does, finishes the digest and returns it.
    virtual const uint8_t* Final(const uint8_t* data, size_t offset, size_t length) = 0;
    /// The last digest (valid after Final until the next Initialize).
    virtual const uint8_t* GetHashValue() const = 0;
    /// Digest length in bytes.
    virtual int32_t GetHashSize() const = 0;
    /// The hash identifier.
    virtual int32_t GetAlgorithmId() const = 0;

    /// The last digest, under its other name.
    const uint8_t* GetHash() const { return GetHashValue(); }
};

/// Base of the library's hash objects.
class HashAlgorithm : public IHashAlgorithm
{
};

}  // namespace Brix::Pki
