#pragma once

// The Simple-16 word codec: every 32-bit word holds a 4-bit selector in bits
// 28 to 31 and 28 data bits split into slots by the selector's layout (the
// published table: selector 0 is twenty-eight 1-bit slots, selector 15 one
// 28-bit slot). Values fill the slots in order, the first in the most
// significant data bits.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

/// Writes every slot of one word (trailing zero slots too) and returns the
/// position behind the values written.
using Simple16Unpacker = std::uint32_t* (*)(std::uint32_t word, std::uint32_t* out);
using Simple16UnpackTable = std::array<Simple16Unpacker, 16>;

/// The unpack routine of each selector.
const Simple16UnpackTable& GetSimple16UnpackTable();

/// Encodes count values into words (room for count words), choosing for each
/// word the lowest selector that holds the next values; wordCount receives
/// the words written. Throws std::logic_error "Out of value range: *in" for a
/// value of 2^28 or more.
void EncodeSimple16(const std::uint32_t* in, std::size_t count, std::uint32_t* words, std::size_t& wordCount);

/// Decodes words until at least valueCount values are out or the length
/// words are used up; out needs room for valueCount + 28 values. Throws
/// std::logic_error "Invalid input: in", "... len", "... out" or "... nvalue".
void DecodeSimple16(const Simple16UnpackTable& table, const std::uint32_t* in, std::size_t length,
                    std::uint32_t* out, std::size_t valueCount);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
