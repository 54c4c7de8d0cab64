#pragma once

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// Element of GF(2^448 - 2^224 - 1): eight 56-bit limbs that may carry a few
/// extra bits between operations.
struct Ed448FieldElement
{
    uint64_t v[8];
};

/// Projective point of edwards448: x = X/Z, y = Y/Z.
struct Ed448Point
{
    Ed448FieldElement X, Y, Z;
};

/// Scalar below the group order L, seven little-endian 64-bit words.
struct Ed448Scalar
{
    uint64_t w[7];
};

/// Decodes a 57-byte point encoding (RFC 8032); false when bits 0 to 6 of
/// byte 56 are set, y is not below p, no x exists, or x would be 0 (the
/// neutral point and the point of order two are refused).
bool Ed448DecodePoint(Ed448Point& out, const uint8_t encoded[57]);

/// out = the little-endian value of `length` bytes modulo L.
void Ed448ScalarFromBytes(Ed448Scalar& out, const uint8_t* bytes, size_t length);

/// Pure Ed448 (RFC 8032: phflag 0, empty context) over `length` message
/// bytes with a 57-byte key and a 114-byte signature, using the cofactored
/// equation [4][S]B = [4]R + [4][k]A. S must be below L. Allocates nothing.
bool Ed448VerifyMessage(const uint8_t* message, size_t length, const uint8_t publicKey[57],
                        const uint8_t signature[114]);

}  // namespace Brix::Pki
