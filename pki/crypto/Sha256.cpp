/*
 * Computes SHA-224 and SHA-256 with one shared engine. An Init function loads the initial values,
 * Sha256Update compresses full blocks and buffers the rest, and Finish pads in place and writes
 * the digest. The compression function sits in a process-wide pointer that the first Init fills,
 * so an update or final call on a context that was never initialised may find it null.
 */
#include "pki/crypto/Sha256.h"

#include "pki/crypto/BlockFeeder.h"
#include "pki/crypto/Sha2Core.h"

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

// SHA-224 differs from SHA-256 only in these starting words and in the shorter digest.
constexpr uint32_t kSha224Initial[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                        0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
constexpr uint32_t kSha256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void PortableCompress(uint32_t state[8], const uint8_t block[64])
{
    Sha2::Compress<Sha2::Sha256Traits>(state, block, kRound);
}

// The process-wide compression function, set on the first initialisation.
std::atomic<Sha256CompressFunction> g_compress{nullptr};

// Both argument checks come before the context is touched, so a call refused for a small output
// can be repeated with a larger one. After success the state includes the padding, and the context
// needs a new Init before the next message.
int Finish(CSha256Context* context, uint8_t* output, size_t size, size_t digestSize)
{
    if (!context || !output)
        return 1;
    if (size < digestSize)
        return 2;
    const Sha256CompressFunction compress = g_compress.load(std::memory_order_acquire);
    // The length covers the message without its padding: 64 compressed and 6 pending bytes give
    // 560 bits. Compressing here leaves the byte count alone, so the padding is not counted.
    Sha2::PadAndFinish<Sha2::Sha256Traits>(context->buffer, size_t(context->pending),
                                           (context->compressed + context->pending) * 8,
                                           [&](const uint8_t* block) { compress(context->state, block); });
    // For SHA-224 the 28 bytes are the first seven state words, and the eighth is dropped.
    Sha2::WriteBigEndian(context->state, output, digestSize);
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
    FeedBlocks<64>(context->buffer, context->pending, static_cast<const uint8_t*>(data), length,
                   [&](const uint8_t* block)
                   {
                       compress(context->state, block);
                       // Counted in bytes, not blocks, because Finish adds the pending bytes
                       // directly.
                       context->compressed += 64;
                   });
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
    // Null data is refused even when the length is 0, so hashing an empty message needs a non-null
    // pointer.
    if (!data || !output)
        return 1;
    if (size < 32)
        return 2;
    CSha256Context context;
    Sha256Init(&context);
    // The results of these two calls can be ignored, since the pointers they check are known to be
    // non-null here.
    Sha256Update(&context, data, length);
    return Sha256Final(&context, output, size);
}

}  // namespace Brix::Pki
