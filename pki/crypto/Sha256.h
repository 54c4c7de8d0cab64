#pragma once
// SHA-224 and SHA-256 (FIPS 180-4) over a context that the caller owns.
// Result codes: 0 success, 1 a required pointer is null, 2 the output is
// smaller than the digest.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// The SHA-256 compression of one 64-byte block into the eight state words.
using Sha256CompressFunction = void (*)(uint32_t state[8], const uint8_t block[64]);

struct CSha256Context
{
    uint64_t compressed;  ///< bytes compressed so far
    uint64_t pending;     ///< bytes waiting in the buffer
    uint8_t buffer[128];  ///< room for the two blocks of the last step
    uint32_t state[8];

    /// Zero counts and the given initial hash value; installs the compression
    /// function when unset.
    void Init(const uint32_t initial[8]);
};

int Sha224Init(CSha256Context* context);
int Sha256Init(CSha256Context* context);
/// Shared by SHA-224 and SHA-256; 1 when the context or the bytes are null.
int Sha256Update(CSha256Context* context, const void* data, size_t length);
int Sha224Final(CSha256Context* context, uint8_t* output, size_t size);
int Sha256Final(CSha256Context* context, uint8_t* output, size_t size);
/// One-shot SHA-256 of `length` bytes into `output`.
int Sha256(const void* data, size_t length, uint8_t* output, size_t size);

}  // namespace Brix::Pki
