#pragma once
// One PEM block of a known type taken out of a text and decoded, for example
// a private key out of a PEM file.
#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// Block types: 0 CERTIFICATE, 1 PUBLIC KEY, 2 RSA PRIVATE KEY, 3 PRIVATE KEY,
/// 4 ENCRYPTED PRIVATE KEY, 5 CERTIFICATE REQUEST.
///
/// With no output and *size 0 the size that decoding needs goes to *size.
/// With an output of at least that size the block is decoded into it and
/// *size becomes the decoded length. False for an unknown type, a null text
/// or size, a missing or malformed block, a Base64 error, no output while
/// *size is not 0, or too small an output.
bool ReadPemBlock(int32_t type, const char* text, size_t length, uint8_t* output, size_t* size) noexcept;

}  // namespace Brix::Pki
