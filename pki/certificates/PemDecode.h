#pragma once
// The PEM text form: the Base64 body between "-----BEGIN <label>-----" and
// "-----END <label>-----".

#include "pki/crypto/ByteArray.h"

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// Standard Base64 with "=" padding; CR, LF, tab and space are skipped. With
/// a null output the decoded size goes to `size`; with an output of `*size`
/// bytes the bytes are written and `size` becomes their count. False for any
/// other character, a bad padding or too small an output.
bool Base64Decode(const char* text, uint8_t* output, size_t* size) noexcept;

/// The decoded body of the first block with `label`; false for a null label,
/// missing markers, an empty or inverted body or a Base64 error (the output
/// must then not be used).
bool PemDecode(const char* label, const ByteArray& input, ByteArray& output) noexcept;

}  // namespace Brix::Pki
