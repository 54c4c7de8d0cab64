/*
 * Packs and unpacks runs of small integers at a width chosen at run time. The public group
 * functions fix the group size and go through Pack or Unpack, whose switch maps the width to a
 * template instance of PackGroup or UnpackGroup. The two loop functions handle short tails within
 * a single word. A reader must repeat the writer's sequence of sizes and widths, since the words
 * carry neither.
 */
#include "database/duplicity/BitPacking.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

namespace
{

// One group of N values at width B, unrolled by the compiler: every shift
// and word index is a constant.
template <unsigned N, unsigned B>
std::uint32_t* PackGroup(const std::uint32_t* in, std::uint32_t* out)
{
    constexpr unsigned kWords = (N * B + 31) / 32;
    // Values are ORed in below, so old contents must go first. This happens before in is read, so
    // the two buffers must not overlap.
    for (unsigned w = 0; w < kWords; ++w)
        out[w] = 0;
    for (unsigned j = 0; j < N; ++j)
    {
        const unsigned bit = j * B;
        const unsigned word = bit / 32;
        const unsigned shift = bit % 32;
        out[word] |= in[j] << shift;
        // At width 3, value 10 starts at bit 30: its low two bits end word 0 and its top bit,
        // shifted right by 2, opens word 1. Widths 1, 2 and 4 divide 32 and do not straddle. The
        // strict comparison keeps a value that ends exactly at bit 32 from touching a word behind
        // the group, and it implies a nonzero shift, so 32 - shift stays below 32.
        if (shift + B > 32)
            out[word + 1] |= in[j] >> (32 - shift);
    }
    return out + kWords;
}

template <unsigned N, unsigned B>
const std::uint32_t* UnpackGroup(const std::uint32_t* in, std::uint32_t* out)
{
    constexpr unsigned kWords = (N * B + 31) / 32;
    constexpr std::uint32_t kMask = (1U << B) - 1;
    for (unsigned j = 0; j < N; ++j)
    {
        const unsigned bit = j * B;
        const unsigned word = bit / 32;
        const unsigned shift = bit % 32;
        std::uint32_t value = in[word] >> shift;
        if (shift + B > 32)
            value |= in[word + 1] << (32 - shift);
        // After the shifts the bits of later values still sit above this one, so the mask is what
        // isolates it.
        out[j] = value & kMask;
    }
    return in + kWords;
}

template <unsigned N>
std::uint32_t* Pack(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit, const char* name)
{
    switch (bit)
    {
        // Width 0 means that all values are zero: no words are written, and the output position
        // does not move.
        case 0:
            return out;
        case 1:
            return PackGroup<N, 1>(in, out);
        case 2:
            return PackGroup<N, 2>(in, out);
        case 3:
            return PackGroup<N, 3>(in, out);
        case 4:
            return PackGroup<N, 4>(in, out);
        default:
            throw std::runtime_error(name);
    }
}

template <unsigned N>
const std::uint32_t* Unpack(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit, const char* name)
{
    switch (bit)
    {
        // No words were stored for width 0, but the caller still expects N values, so zeros are
        // written and the input position stays.
        case 0:
            for (unsigned j = 0; j < N; ++j)
                out[j] = 0;
            return in;
        case 1:
            return UnpackGroup<N, 1>(in, out);
        case 2:
            return UnpackGroup<N, 2>(in, out);
        case 3:
            return UnpackGroup<N, 3>(in, out);
        case 4:
            return UnpackGroup<N, 4>(in, out);
        default:
            throw std::runtime_error(name);
    }
}

}  // namespace

std::uint32_t* fastpackwithoutmask_8(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit)
{
    return Pack<8>(in, out, bit, "fastpackwithoutmask_8");
}
std::uint32_t* fastpackwithoutmask_16(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit)
{
    return Pack<16>(in, out, bit, "fastpackwithoutmask_16");
}
std::uint32_t* fastpackwithoutmask_24(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit)
{
    return Pack<24>(in, out, bit, "fastpackwithoutmask_24");
}
std::uint32_t* fastpackwithoutmask_32(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit)
{
    return Pack<32>(in, out, bit, "fastpackwithoutmask_32");
}

const std::uint32_t* fastunpack_8(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit)
{
    return Unpack<8>(in, out, bit, "fastunpack_8");
}
const std::uint32_t* fastunpack_16(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit)
{
    return Unpack<16>(in, out, bit, "fastunpack_16");
}
const std::uint32_t* fastunpack_24(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit)
{
    return Unpack<24>(in, out, bit, "fastunpack_24");
}
const std::uint32_t* fastunpack_32(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit)
{
    return Unpack<32>(in, out, bit, "fastunpack_32");
}

// Needs count * bit of at most 32, otherwise values are lost or the shift becomes undefined.
// Values 1, 2, 3 at width 2 give 1 | 8 | 48 = 57.
std::uint32_t* fastpackwithoutmask_loop(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit,
                                        std::uint32_t count)
{
    // Tested before the empty case, so a bad width throws even when count is 0.
    if (bit > 4)
        throw std::runtime_error(fmt::format("fastpackwithoutmask_loop(): #bits: {}", bit));
    if (count == 0 || bit == 0)
        return out;
    std::uint32_t word = 0;
    for (std::uint32_t j = 0; j < count; ++j)
        word |= in[j] << (j * bit);
    *out = word;
    return out + 1;
}

const std::uint32_t* fastunpack_loop8(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit,
                                      std::uint32_t count)
{
    if (bit > 4)
        throw std::runtime_error("fastunpack_loop8");
    if (bit == 0 || count == 0)
    {
        for (std::uint32_t j = 0; j < count; ++j)
            out[j] = 0;
        return in;
    }
    const std::uint32_t mask = (1U << bit) - 1;
    // Reading 57 at width 2 gives 57 & 3 = 1, 14 & 3 = 2 and 3 & 3 = 3. All values come from the
    // one word at in.
    for (std::uint32_t j = 0; j < count; ++j)
        out[j] = (*in >> (j * bit)) & mask;
    return in + 1;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
