#pragma once

// Dense packing of small unsigned values (0 to 4 bits each) into 32-bit
// words, least significant bit first: value j of a group occupies stream
// bits j*b to j*b+b-1, and a value may straddle two words. Groups of 8, 16,
// 24 and 32 values take ceil(n*b/32) words each; the loop routines pack a
// short tail (count*b at most 32) into one word. Every routine returns the
// position behind what it wrote or read, so that calls chain. Packing ORs
// values in unmasked (each must be below 2^b) and overwrites its output
// words; unpacking masks every value to b bits. A width above 4 throws
// std::runtime_error naming the routine.

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

std::uint32_t* fastpackwithoutmask_8(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit);
std::uint32_t* fastpackwithoutmask_16(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit);
std::uint32_t* fastpackwithoutmask_24(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit);
std::uint32_t* fastpackwithoutmask_32(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit);

const std::uint32_t* fastunpack_8(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit);
const std::uint32_t* fastunpack_16(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit);
const std::uint32_t* fastunpack_24(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit);
const std::uint32_t* fastunpack_32(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit);

/// Packs count values into one word; count 0 or width 0 writes nothing and
/// returns out unchanged.
std::uint32_t* fastpackwithoutmask_loop(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit,
                                        std::uint32_t count);
/// Writes count values from one word and returns the position behind it;
/// width 0 writes count zeros and reads nothing, and so does count 0.
const std::uint32_t* fastunpack_loop8(const std::uint32_t* in, std::uint32_t* out, std::uint32_t bit,
                                      std::uint32_t count);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
