#pragma once
// Base64 (standard alphabet, "=" padding): the buffer-based encoder and
// decoder of the C layer, and the string conversions on them.

#include <cstdint>
#include <string>

/// The six-bit value of a Base64 alphabet character, -1 for any other
/// character.
int Base64DigitValue(unsigned char c) noexcept;

/// Encodes `length` bytes into `output`. With no output, or one smaller than
/// 4 * ceil(length / 3) + 2 bytes, returns false and sets *written to that
/// size; otherwise writes the text and a terminating zero, sets *written to
/// the text length plus one and returns true. Null input gives false with
/// *written 0.
bool Base64Encode(const void* data, uint64_t length, char* output, uint64_t outputSize, uint64_t* written);

/// Decodes `length` characters of `text` (all up to the terminating zero
/// when `length` is -1) into `output`. Carriage returns, line feeds, blanks
/// and tabs are skipped and "=" ends the data. Sets *written to the bytes
/// stored; returns false when the output is too small or when a character
/// outside the alphabet occurred (such characters are skipped).
bool Base64Decode(const char* text, int64_t length, void* output, uint64_t outputSize, uint64_t* written);

namespace Brix::Common::Library
{

/// The Base64 text of any bytes, on one line. Throws std::runtime_error
/// when the encoder fails.
std::string EncodeBase64(const std::string& bytes);

/// The bytes of a Base64 text (line breaks, blanks and tabs allowed).
/// Throws std::runtime_error "DecodeBase64: decode_base64 failed to decode
/// data" for any other character outside the alphabet.
std::string DecodeBase64(const std::string& text);

}  // namespace Brix::Common::Library
