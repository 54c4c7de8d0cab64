#pragma once
// SHA-1 (FIPS 180-4) over a context that the caller owns.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// The SHA-1 compression of one 64-byte block into the five state words.
using Sha1CompressFunction = void (*)(uint32_t state[5], const uint8_t block[64]);

struct CSha1Context
{
    uint32_t state[5];
    uint64_t pending;  ///< bytes waiting in the block buffer
    uint64_t blocks;   ///< 64-byte blocks compressed so far
    uint8_t block[64];

    /// Initial state, zero counts; installs the compression function when unset.
    void Init();
    void Update(const void* data, size_t length);
    /// Pads with the bit length and compresses the last block or two.
    void Final();
    /// The 20-byte big-endian digest, written into the block buffer; the
    /// context cannot be continued afterwards.
    const uint8_t* GetDigest();
};

}  // namespace Brix::Pki
