#pragma once
// Small stand-alone helpers that server code calls directly: the short token
// of the reputation-service request paths and a whole-buffer write.

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// Result codes of ComputeShortToken.
constexpr uint32_t kShortTokenOk = 0;
constexpr uint32_t kShortTokenNoMemory = 7002;
constexpr uint32_t kShortTokenBadArguments = 7010;

/// The 10-byte token of a 20-byte credential and a number: SHA-1 of the
/// word-reversed credential and the number (least significant byte first),
/// word-reversed, first 10 bytes. Nothing is written unless the result is 0.
uint32_t ComputeShortToken(const uint8_t* credential, size_t credentialLength, uint32_t number,
                           uint8_t* output, size_t outputLength);

/// Reverses the four bytes of each 32-bit word in place; `length` is a
/// positive multiple of 4.
void ReverseWordBytes(uint8_t* buffer, size_t length);

/// Writes the whole buffer: `length` when everything was written, 0 for
/// length 0, else the result of the first write that made no progress.
ssize_t WriteAll(int descriptor, const void* data, size_t length);

}  // namespace Brix::Pki
