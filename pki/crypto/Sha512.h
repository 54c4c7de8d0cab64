#pragma once
// SHA-384, SHA-512 and SHA-512/256 (FIPS 180-4) over a context that the
// caller owns. Result codes: 0 success, 1 a required pointer is null, 2 the
// output is smaller than the digest.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

struct CSha512Context
{
    uint64_t compressed;  ///< bytes compressed so far
    uint64_t pending;     ///< bytes waiting in the buffer
    uint8_t buffer[256];  ///< room for the two blocks of the last step
    uint64_t state[8];

    /// Zero counts and the given initial hash value.
    void Init(const uint64_t initial[8]);
};

int Sha384Init(CSha512Context* context);
int Sha512Init(CSha512Context* context);
int Sha512_256Init(CSha512Context* context);
/// Shared by the three; 1 when the context or the bytes are null.
int Sha512Update(CSha512Context* context, const void* data, size_t length);
int Sha384Final(CSha512Context* context, uint8_t* output, size_t size);
int Sha512Final(CSha512Context* context, uint8_t* output, size_t size);
int Sha512_256Final(CSha512Context* context, uint8_t* output, size_t size);

}  // namespace Brix::Pki
