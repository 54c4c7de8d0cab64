#pragma once
// SHA3-224/256/384/512 and SHAKE128/256 (FIPS 202) over one Keccak sponge.
// Result codes: 0 success, 1 a required pointer is null, 2 the output is too
// small or the requested length is 0.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

struct CSha3Context
{
    uint64_t state[25];  ///< rate byte i is byte i % 8 (least significant first) of lane i / 8
    uint32_t rate;       ///< bytes
    uint32_t position;   ///< next rate byte to absorb into or squeeze from
    uint8_t suffix;      ///< domain suffix: 0x06 SHA-3, 0x1F SHAKE
    bool squeezing;      ///< the message has been padded
};

/// The sponge state of the SHAKE functions: the same record.
using ShakeState = CSha3Context;

int Sha3_224Init(CSha3Context* context);
int Sha3_256Init(CSha3Context* context);
int Sha3_384Init(CSha3Context* context);
int Sha3_512Init(CSha3Context* context);
int Shake128Init(CSha3Context* context);
int Shake256Init(CSha3Context* context);

/// Absorbs `length` bytes; after output has been read it starts a new message.
int Sha3Update(CSha3Context* context, const void* data, size_t length);
/// The same absorb, under the name the SHAKE callers use.
int ShakeAbsorb(CSha3Context* context, const void* data, size_t length);

/// Writes the digest and returns the context to an empty message of the same algorithm.
int Sha3_224Final(CSha3Context* context, uint8_t* output, size_t size);
int Sha3_256Final(CSha3Context* context, uint8_t* output, size_t size);
int Sha3_384Final(CSha3Context* context, uint8_t* output, size_t size);
int Sha3_512Final(CSha3Context* context, uint8_t* output, size_t size);

/// The next `length` bytes of the output stream (padding the message first).
int ShakeSqueeze(CSha3Context* context, uint8_t* output, size_t length);

/// Keccak-f[1600], 24 rounds, in place.
void KeccakPermute(uint64_t state[25]);

}  // namespace Brix::Pki
