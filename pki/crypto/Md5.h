#pragma once
// MD5 (RFC 1321) over a context that the caller owns.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

struct CMd5Context
{
    uint32_t state[4];
    uint32_t bitCount[2];  ///< message length in bits: low, then high word
    uint8_t block[64];
};

/// Initial state and a zero length; 1 for a null context, else 0.
int Md5Init(CMd5Context* context);
void Md5Update(CMd5Context* context, const void* data, size_t length);
/// 1 when the context or the output is null, 2 when `size` < 16, else 0 with
/// the 16-byte digest in `output`.
int Md5Final(CMd5Context* context, uint8_t* output, size_t size);

}  // namespace Brix::Pki
