#pragma once
// HMAC-SHA1 (RFC 2104 over SHA-1: 64-byte block, 20-byte output). Keys may be
// fed in pieces; a key longer than the block is hashed first.

#include "pki/crypto/Sha1.h"

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

struct CHmacSha1Context
{
    /// The key length value that marks the message phase.
    static constexpr uint64_t kMessagePhase = 0xFFFFFFFF;

    uint8_t keyBlock[64];
    uint64_t keyLength;  ///< key bytes so far, or kMessagePhase
    CSha1Context sha1;
};

/// Zeroes the whole context.
void HmacSha1Init(CHmacSha1Context* context);
/// Adds key bytes; false (nothing changed) once the message phase has begun.
bool HmacSha1AddKey(CHmacSha1Context* context, const void* key, size_t count);
/// Adds message bytes, finishing the key on the first call.
void HmacSha1Update(CHmacSha1Context* context, const void* data, size_t count);
/// Writes the first `count` bytes (at most 20) of the MAC.
void HmacSha1Final(CHmacSha1Context* context, uint8_t* output, size_t count);
/// The one-shot form; the result of HmacSha1AddKey.
bool HmacSha1(const void* key, size_t keyCount, const void* message, size_t messageCount, uint8_t* output,
              size_t outputCount);

}  // namespace Brix::Pki
