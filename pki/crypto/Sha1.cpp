/*
 * Computes SHA-1 incrementally over a context. Init sets the starting state, Update compresses
 * whole 64-byte blocks and leaves the remainder in the context, Final pads that remainder, and
 * GetDigest turns the state into bytes. The calls must come in this order, because the compression
 * function is reached through a process-wide pointer that is null until some Init has run.
 */
#include "pki/crypto/Sha1.h"

#include "pki/crypto/BlockFeeder.h"

#include <atomic>
#include <cstring>

namespace Brix::Pki
{

namespace
{

uint32_t RotateLeft(uint32_t value, unsigned count)
{
    // The count must be 1 to 31, since 0 would shift a 32-bit value by 32, which is undefined.
    return (value << count) | (value >> (32 - count));
}

void PortableCompress(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    const auto step = [&](uint32_t f, uint32_t k, uint32_t word)
    {
        // Computed first, because the assignments below overwrite the old a and e that it needs.
        const uint32_t next = RotateLeft(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    };
    for (int i = 0; i < 20; ++i)
        step((b & c) | (~b & d), 0x5a827999, w[i]);
    for (int i = 20; i < 40; ++i)
        step(b ^ c ^ d, 0x6ed9eba1, w[i]);
    for (int i = 40; i < 60; ++i)
        step((b & c) | (b & d) | (c & d), 0x8f1bbcdc, w[i]);
    for (int i = 60; i < 80; ++i)
        step(b ^ c ^ d, 0xca62c1d6, w[i]);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// The process-wide compression function, set on the first initialisation.
std::atomic<Sha1CompressFunction> g_compress{nullptr};

Sha1CompressFunction Compress()
{
    return g_compress.load(std::memory_order_acquire);
}

}  // namespace

void CSha1Context::Init()
{
    // Threads racing here store the same pointer, so it does not matter which one wins.
    if (!g_compress.load(std::memory_order_acquire))
        g_compress.store(&PortableCompress, std::memory_order_release);
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    state[4] = 0xc3d2e1f0;
    pending = 0;
    blocks = 0;
}

void CSha1Context::Update(const void* data, size_t length)
{
    if (!data || length == 0)
        return;
    const Sha1CompressFunction compress = Compress();
    FeedBlocks<64>(block, pending, static_cast<const uint8_t*>(data), length,
                   [&](const uint8_t* full)
                   {
                       compress(state, full);
                       ++blocks;
                   });
}

void CSha1Context::Final()
{
    const Sha1CompressFunction compress = Compress();
    // One compressed block and 6 pending bytes give 70 bytes, or 560 bits.
    const uint64_t bits = (blocks * 64 + pending) * 8;
    uint8_t last[128] = {};
    std::memcpy(last, block, pending);
    last[pending] = 0x80;
    // The 0x80 byte and the 8-byte length need 9 bytes, so 55 pending bytes still fit one block
    // while 56 need a second.
    const size_t size = pending < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i)
        last[size - 1 - i] = uint8_t(bits >> (8 * i));
    compress(state, last);
    if (size == 128)
        compress(state, last + 64);
}

const uint8_t* CSha1Context::GetDigest()
{
    // This overwrites the pending message bytes, so Final must have consumed them. The returned
    // pointer lives no longer than the context.
    for (int i = 0; i < 5; ++i)
    {
        block[4 * i] = uint8_t(state[i] >> 24);
        block[4 * i + 1] = uint8_t(state[i] >> 16);
        block[4 * i + 2] = uint8_t(state[i] >> 8);
        block[4 * i + 3] = uint8_t(state[i]);
    }
    return block;
}

}  // namespace Brix::Pki
