/*
 * Implements the SHA-3 digests and the SHAKE output streams on one Keccak sponge. Input bytes are
 * XORed into the first `rate` bytes of the state, which is permuted each time they fill up. Pad
 * then closes the message, and Squeeze reads output from the same bytes. The `squeezing` flag
 * records which phase the context is in: the digest functions reset it after output, while
 * ShakeSqueeze leaves it set so that the next call continues the stream.
 */
#include "pki/crypto/Sha3.h"

#include <cstring>

namespace Brix::Pki
{

namespace
{

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000, 0x000000000000808b,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008a, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000a, 0x000000008000808b, 0x800000000000008b, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};

// Rotation offsets and lane order of the combined rho and pi steps.
constexpr unsigned kRotations[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                                     27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
// Entry i is the destination of the i-th move: lane 1 goes to lane 10 rotated by 1, the old lane
// 10 goes to lane 7 rotated by 3, and so on until the cycle closes at lane 1. Lane 0 is absent
// because it neither moves nor rotates.
constexpr unsigned kLanes[24] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                                 15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

uint64_t RotateLeft(uint64_t value, unsigned count)
{
    return (value << count) | (value >> (64 - count));
}

// Each rate passed in is 200 bytes less twice the security size, for example 200 - 2 * 32 = 136
// for SHA3-256. All of them are multiples of 8, so a block ends on a lane boundary.
int Start(CSha3Context* context, uint32_t rate, uint8_t suffix)
{
    if (!context)
        return 1;
    std::memset(context->state, 0, sizeof context->state);
    context->rate = rate;
    context->position = 0;
    context->suffix = suffix;
    context->squeezing = false;
    return 0;
}

void XorByte(CSha3Context* context, uint32_t index, uint8_t byte)
{
    // Byte 10, for example, lands in lane 1 shifted left by 16 bits.
    context->state[index / 8] ^= uint64_t(byte) << (8 * (index % 8));
}

uint8_t ReadByte(const CSha3Context* context, uint32_t index)
{
    return uint8_t(context->state[index / 8] >> (8 * (index % 8)));
}

// The rate and suffix are kept, so the context stays bound to its algorithm.
void Restart(CSha3Context* context)
{
    std::memset(context->state, 0, sizeof context->state);
    context->squeezing = false;
    context->position = 0;
}

void Pad(CSha3Context* context)
{
    // The position is below the rate here, because absorbing permutes as soon as a block is full.
    // With one free byte left both values fall on the same byte, and XOR merges them, 0x06 and
    // 0x80 giving 0x86.
    XorByte(context, context->position, context->suffix);
    XorByte(context, context->rate - 1, 0x80);
    KeccakPermute(context->state);
    context->squeezing = true;
    context->position = 0;
}

void Squeeze(CSha3Context* context, uint8_t* output, size_t length)
{
    while (length > 0)
    {
        // The permutation waits until another byte is wanted. A request that ends exactly at the
        // rate leaves the position there, and the next call permutes first.
        if (context->position == context->rate)
        {
            KeccakPermute(context->state);
            context->position = 0;
        }
        // Whole lanes are copied when the position is aligned. A 28-byte digest takes three lanes
        // and then four single bytes.
        if (context->position % 8 == 0 && length >= 8 && context->position + 8 <= context->rate)
        {
            // A whole lane, least significant byte first.
            const uint64_t lane = context->state[context->position / 8];
            for (int i = 0; i < 8; ++i)
                output[i] = uint8_t(lane >> (8 * i));
            output += 8;
            length -= 8;
            context->position += 8;
            continue;
        }
        *output++ = ReadByte(context, context->position++);
        --length;
    }
}

int Finish(CSha3Context* context, uint8_t* output, size_t size, size_t digestSize)
{
    if (!context || !output)
        return 1;
    if (size < digestSize)
        return 2;
    // A context that is already squeezing must not be padded again; its output continues from the
    // current position.
    if (!context->squeezing)
        Pad(context);
    Squeeze(context, output, digestSize);
    Restart(context);
    return 0;
}

}  // namespace

void KeccakPermute(uint64_t state[25])
{
    uint64_t* a = state;
    for (int round = 0; round < 24; ++round)
    {
        // Theta.
        const uint64_t c0 = a[0] ^ a[5] ^ a[10] ^ a[15] ^ a[20];
        const uint64_t c1 = a[1] ^ a[6] ^ a[11] ^ a[16] ^ a[21];
        const uint64_t c2 = a[2] ^ a[7] ^ a[12] ^ a[17] ^ a[22];
        const uint64_t c3 = a[3] ^ a[8] ^ a[13] ^ a[18] ^ a[23];
        const uint64_t c4 = a[4] ^ a[9] ^ a[14] ^ a[19] ^ a[24];
        // All five values come from the column parities before any lane changes. Column x receives
        // the parity of column x - 1 and that of column x + 1 rotated by 1, both modulo 5.
        const uint64_t d[5] = {c4 ^ RotateLeft(c1, 1), c0 ^ RotateLeft(c2, 1), c1 ^ RotateLeft(c3, 1),
                               c2 ^ RotateLeft(c4, 1), c3 ^ RotateLeft(c0, 1)};
        for (int y = 0; y < 25; y += 5)
        {
            a[y] ^= d[0];
            a[y + 1] ^= d[1];
            a[y + 2] ^= d[2];
            a[y + 3] ^= d[3];
            a[y + 4] ^= d[4];
        }
        // Rho and pi.
        uint64_t carried = a[1];
#pragma GCC unroll 24
        for (int i = 0; i < 24; ++i)
        {
            const unsigned lane = kLanes[i];
            // The old lane is saved before it is overwritten, as it is the value for the next
            // move.
            const uint64_t next = a[lane];
            a[lane] = RotateLeft(carried, kRotations[i]);
            carried = next;
        }
        // Chi.
        for (int y = 0; y < 25; y += 5)
        {
            // The row is copied first because each new lane depends on the old values of its two
            // right-hand neighbours, wrapping around at the end.
            const uint64_t r0 = a[y], r1 = a[y + 1], r2 = a[y + 2], r3 = a[y + 3], r4 = a[y + 4];
            a[y] = r0 ^ (~r1 & r2);
            a[y + 1] = r1 ^ (~r2 & r3);
            a[y + 2] = r2 ^ (~r3 & r4);
            a[y + 3] = r3 ^ (~r4 & r0);
            a[y + 4] = r4 ^ (~r0 & r1);
        }
        // Iota.
        a[0] ^= kRoundConstants[round];
    }
}

int Sha3_224Init(CSha3Context* context)
{
    return Start(context, 144, 0x06);
}

int Sha3_256Init(CSha3Context* context)
{
    return Start(context, 136, 0x06);
}

int Sha3_384Init(CSha3Context* context)
{
    return Start(context, 104, 0x06);
}

int Sha3_512Init(CSha3Context* context)
{
    return Start(context, 72, 0x06);
}

int Shake128Init(CSha3Context* context)
{
    return Start(context, 168, 0x1F);
}

int Shake256Init(CSha3Context* context)
{
    // The rate equals that of SHA3-256, so the suffix alone keeps the two outputs apart.
    return Start(context, 136, 0x1F);
}

int Sha3Update(CSha3Context* context, const void* data, size_t length)
{
    // Unlike Sha256Update, null data is accepted when the length is 0.
    if (!context || (!data && length != 0))
        return 1;
    if (context->squeezing)
        Restart(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        if (context->position % 8 == 0 && length >= 8 && context->position + 8 <= context->rate)
        {
            uint64_t lane = 0;
            // Reading from byte 7 down puts bytes[0] in the lowest bits, which matches eight
            // XorByte calls.
            for (int i = 7; i >= 0; --i)
                lane = lane << 8 | bytes[i];
            context->state[context->position / 8] ^= lane;
            context->position += 8;
            bytes += 8;
            length -= 8;
        }
        else
        {
            XorByte(context, context->position++, *bytes++);
            --length;
        }
        if (context->position == context->rate)
        {
            KeccakPermute(context->state);
            context->position = 0;
        }
    }
    return 0;
}

int ShakeAbsorb(CSha3Context* context, const void* data, size_t length)
{
    return Sha3Update(context, data, length);
}

int Sha3_224Final(CSha3Context* context, uint8_t* output, size_t size)
{
    return Finish(context, output, size, 28);
}

int Sha3_256Final(CSha3Context* context, uint8_t* output, size_t size)
{
    return Finish(context, output, size, 32);
}

int Sha3_384Final(CSha3Context* context, uint8_t* output, size_t size)
{
    return Finish(context, output, size, 48);
}

int Sha3_512Final(CSha3Context* context, uint8_t* output, size_t size)
{
    return Finish(context, output, size, 64);
}

int ShakeSqueeze(CSha3Context* context, uint8_t* output, size_t length)
{
    if (!context || !output)
        return 1;
    // Refused before padding, so the message can still be extended after a zero-length request.
    if (length == 0)
        return 2;
    if (!context->squeezing)
        Pad(context);
    // Without a restart, asking for 10 and then 22 bytes yields the same stream as asking for 32
    // at once.
    Squeeze(context, output, length);
    return 0;
}

}  // namespace Brix::Pki
