#include "pki/crypto/Sha256.h"

#include <atomic>
#include <cstring>

namespace Brix::Pki
{

namespace
{

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t kSha224Initial[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                        0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
constexpr uint32_t kSha256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

uint32_t RotateRight(uint32_t value, unsigned count)
{
    return (value >> count) | (value << (32 - count));
}

void PortableCompress(uint32_t state[8], const uint8_t block[64])
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i)
    {
        const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i)
    {
        const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) +
                            ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 =
            (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// The process-wide compression function, set on the first initialisation.
std::atomic<Sha256CompressFunction> g_compress{nullptr};

int Finish(CSha256Context* context, uint8_t* output, size_t size, size_t digestSize)
{
    if (!context || !output)
        return 1;
    if (size < digestSize)
        return 2;
    const Sha256CompressFunction compress = g_compress.load(std::memory_order_acquire);
    const uint64_t bits = (context->compressed + context->pending) * 8;
    const size_t pending = size_t(context->pending);
    const size_t total = pending <= 55 ? 64 : 128;
    context->buffer[pending] = 0x80;
    std::memset(context->buffer + pending + 1, 0, total - pending - 1);
    for (int i = 0; i < 8; ++i)
        context->buffer[total - 1 - i] = uint8_t(bits >> (8 * i));
    compress(context->state, context->buffer);
    if (total == 128)
        compress(context->state, context->buffer + 64);
    for (size_t i = 0; i < digestSize / 4; ++i)
    {
        output[4 * i] = uint8_t(context->state[i] >> 24);
        output[4 * i + 1] = uint8_t(context->state[i] >> 16);
        output[4 * i + 2] = uint8_t(context->state[i] >> 8);
        output[4 * i + 3] = uint8_t(context->state[i]);
    }
    return 0;
}

}  // namespace

void CSha256Context::Init(const uint32_t initial[8])
{
    if (!g_compress.load(std::memory_order_acquire))
        g_compress.store(&PortableCompress, std::memory_order_release);
    compressed = 0;
    pending = 0;
    std::memcpy(state, initial, sizeof state);
}

int Sha224Init(CSha256Context* context)
{
    if (!context)
        return 1;
    context->Init(kSha224Initial);
    return 0;
}

int Sha256Init(CSha256Context* context)
{
    if (!context)
        return 1;
    context->Init(kSha256Initial);
    return 0;
}

int Sha256Update(CSha256Context* context, const void* data, size_t length)
{
    if (!context || !data)
        return 1;
    const Sha256CompressFunction compress = g_compress.load(std::memory_order_acquire);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (context->pending)
    {
        const size_t room = size_t(64 - context->pending);
        const size_t take = length < room ? length : room;
        std::memcpy(context->buffer + context->pending, bytes, take);
        context->pending += take;
        bytes += take;
        length -= take;
        if (context->pending < 64)
            return 0;
        compress(context->state, context->buffer);
        context->compressed += 64;
        context->pending = 0;
    }
    for (; length >= 64; bytes += 64, length -= 64, context->compressed += 64)
        compress(context->state, bytes);
    std::memcpy(context->buffer, bytes, length);
    context->pending = length;
    return 0;
}

int Sha224Final(CSha256Context* context, uint8_t* output, size_t size)
{
    return Finish(context, output, size, 28);
}

int Sha256Final(CSha256Context* context, uint8_t* output, size_t size)
{
    return Finish(context, output, size, 32);
}

int Sha256(const void* data, size_t length, uint8_t* output, size_t size)
{
    if (!data || !output)
        return 1;
    if (size < 32)
        return 2;
    CSha256Context context;
    Sha256Init(&context);
    Sha256Update(&context, data, length);
    return Sha256Final(&context, output, size);
}

}  // namespace Brix::Pki
