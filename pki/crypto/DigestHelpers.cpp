/*
 * Derives a 10-byte token from a credential and a number through SHA-1, and writes whole buffers
 * to a descriptor. The token path swaps the bytes of each credential word, hashes the result with
 * the number appended, swaps the digest the same way and keeps its first half. The swap works in
 * place, so it is applied to copies and the caller's credential stays unchanged.
 */
#include "pki/crypto/DigestHelpers.h"

#include "pki/crypto/Sha1.h"

#include <unistd.h>
#include <cstdlib>
#include <cstring>

namespace Brix::Pki
{

void ReverseWordBytes(uint8_t* buffer, size_t length)
{
    if (!buffer)
        return;
    // A tail shorter than 4 bytes stays as it is: with length 10, bytes 8 and 9 are not moved.
    for (size_t at = 0; at + 4 <= length; at += 4)
    {
        uint8_t* word = buffer + at;
        const uint8_t b0 = word[0], b1 = word[1];
        word[0] = word[3];
        word[1] = word[2];
        word[2] = b1;
        word[3] = b0;
    }
}

uint32_t ComputeShortToken(const uint8_t* credential, size_t credentialLength, uint32_t number,
                           uint8_t* output, size_t outputLength)
{
    if (!credential || credentialLength != 20 || !output || outputLength != 10)
        return kShortTokenBadArguments;
    auto* message = static_cast<uint8_t*>(std::malloc(24));
    if (!message)
        return kShortTokenNoMemory;
    std::memcpy(message, credential, 20);
    ReverseWordBytes(message, 20);
    // Shifting fixes the byte order on every machine: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        message[20 + i] = static_cast<uint8_t>(number >> (8 * i));
    CSha1Context sha1;
    sha1.Init();
    sha1.Update(message, 24);
    sha1.Final();
    uint8_t digest[20];
    std::memcpy(digest, sha1.GetDigest(), sizeof digest);
    ReverseWordBytes(digest, sizeof digest);
    // The cut must follow the swap: the last two output bytes are bytes 11 and 10 of the SHA-1
    // digest.
    std::memcpy(output, digest, 10);
    std::free(message);
    return kShortTokenOk;
}

ssize_t WriteAll(int descriptor, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (written < length)
    {
        const ssize_t result = ::write(descriptor, bytes + written, length - written);
        if (result <= 0)
            return result;
        // A short write only moves the position forward; the loop then offers the rest.
        written += static_cast<size_t>(result);
    }
    return static_cast<ssize_t>(length);
}

}  // namespace Brix::Pki
