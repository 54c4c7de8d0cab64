/*
 * Computes a 16-byte digest block by block. Init clears the context, Update may then be called
 * repeatedly with pieces of any length, and Final pads the rest and produces the result. Update
 * keeps an incomplete block in the context's buffer and hands full blocks to Transform, which
 * advances both the state and the running checksum. Final feeds its padding and the checksum
 * through Update as well, so it alters the context.
 */
#include "infrastructure/platform/Md2.h"

#include <string.h>

namespace
{
// clang-format off
// RFC 1319's substitution table, a permutation of 0..255 built from the digits of pi.
constexpr uint8_t kPiSubst[256] = {
     41,  46,  67, 201, 162, 216, 124,   1,  61,  54,  84, 161, 236, 240,   6,  19,
     98, 167,   5, 243, 192, 199, 115, 140, 152, 147,  43, 217, 188,  76, 130, 202,
     30, 155,  87,  60, 253, 212, 224,  22, 103,  66, 111,  24, 138,  23, 229,  18,
    190,  78, 196, 214, 218, 158, 222,  73, 160, 251, 245, 142, 187,  47, 238, 122,
    169, 104, 121, 145,  21, 178,   7,  63, 148, 194,  16, 137,  11,  34,  95,  33,
    128, 127,  93, 154,  90, 144,  50,  39,  53,  62, 204, 231, 191, 247, 151,   3,
    255,  25,  48, 179,  72, 165, 181, 209, 215,  94, 146,  42, 172,  86, 170, 198,
     79, 184,  56, 210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116,   4, 241,
     69, 157, 112,  89, 100, 113, 135,  32, 134,  91, 207, 101, 230,  45, 168,   2,
     27,  96,  37, 173, 174, 176, 185, 246,  28,  70,  97, 105,  52,  64, 126,  15,
     85,  71, 163,  35, 221,  81, 175,  58, 195,  92, 249, 206, 186, 197, 234,  38,
     44,  83,  13, 110, 133,  40, 132,   9, 211, 223, 205, 244,  65, 129,  77,  82,
    106, 220,  55, 200, 108, 193, 171, 250,  36, 225, 123,   8,  12, 189, 177,  74,
    120, 136, 149, 139, 227,  99, 232, 109, 233, 203, 213, 254,  59,   0,  29,  57,
    242, 239, 183,  14, 102,  88, 208, 228, 166, 119, 114, 248, 235, 117,  75,  10,
     49,  68,  80, 180, 143, 237,  31,  26, 219, 153, 141,  51, 159,  17, 131,  20,
};
// clang-format on
}  // namespace

int CMd2Context::Init(CMd2Context* context)
{
    if (!context)
        return 1;
    memset(context->state, 0, sizeof context->state);
    memset(context->checksum, 0, sizeof context->checksum);
    // The buffer needs no clearing, because a count of zero marks its contents as unused.
    context->count = 0;
    return 0;
}

void CMd2Context::Transform(CMd2Context* context, const uint8_t* block)
{
    // The whole block enters the work area before anything changes, so the
    // block may be the checksum itself (the last step of Final).
    uint8_t work[48];
    for (int i = 0; i < 16; ++i)
    {
        work[i] = context->state[i];
        work[16 + i] = block[i];
        work[32 + i] = static_cast<uint8_t>(context->state[i] ^ block[i]);
    }
    unsigned running = 0;
    for (unsigned round = 0; round < 18; ++round)
    {
        // The substituted byte selects the next table entry: from running 0 and a first byte of 0,
        // entry 0 gives 41, and entry 41 (66) is then mixed into the second byte. The value
        // carries over into the next round.
        for (uint8_t& byte : work)
            running = byte ^= kPiSubst[running];
        running = (running + round) & 0xFF;
    }
    // Only the first third becomes the new state; the rest was scratch space.
    memcpy(context->state, work, 16);

    // Checksum: each block byte is read before the checksum byte at the same
    // place is overwritten; the running byte starts from the last checksum byte.
    running = context->checksum[15];
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t input = block[i];
        running = context->checksum[i] ^= kPiSubst[input ^ running];
    }
}

void CMd2Context::Update(CMd2Context* context, const void* data, size_t length)
{
    const uint8_t* input = static_cast<const uint8_t*>(data);
    const size_t waiting = context->count;
    // The old count stays in waiting, as the steps below still need it. With 10 bytes waiting and
    // 30 added, 6 complete the buffer, 16 are taken straight from the input and 8 remain, matching
    // (10 + 30) & 15.
    context->count = static_cast<uint32_t>((waiting + length) & 15);

    size_t used = 0;
    if (waiting && waiting + length >= 16)
    {
        used = 16 - waiting;
        memcpy(context->buffer + waiting, input, used);
        Transform(context, context->buffer);
    }
    else if (waiting)
    {
        // Still short of a full block, so the bytes only join those waiting.
        memcpy(context->buffer + waiting, input, length);
        return;
    }
    for (; used + 16 <= length; used += 16)
        Transform(context, input + used);
    memcpy(context->buffer, input + used, length - used);
}

int CMd2Context::Final(CMd2Context* context, uint8_t* output, size_t length)
{
    if (!context || !output)
        return 1;
    if (length < 16)
        return 2;
    uint8_t padding[16];
    // Padding is always added, 1 to 16 bytes that each hold their own number: 13 waiting bytes get
    // three 3s, and none waiting get a whole block of 16s.
    const size_t n = 16 - context->count;
    memset(padding, static_cast<int>(n), n);
    Update(context, padding, n);
    // The padding has brought count to 0, so Update passes the checksum directly to Transform as
    // one whole block.
    Update(context, context->checksum, 16);
    memcpy(output, context->state, 16);
    return 0;
}
