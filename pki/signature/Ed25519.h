#pragma once

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// Element of GF(2^255 - 19): five 51-bit limbs that may carry a few extra
/// bits between operations; only encoding and equality tests reduce fully.
struct Ed25519FieldElement
{
    uint64_t v[5];
};

/// Point of edwards25519 in extended coordinates: x = X/Z, y = Y/Z, xy = T/Z.
struct Ed25519Point
{
    Ed25519FieldElement X, Y, Z, T;
};

/// Scalar below the group order L, as four little-endian 64-bit words.
struct Ed25519Scalar
{
    uint64_t w[4];
};

/// Pure Ed25519 verification (RFC 8032, no context, no pre-hash) of a
/// 64-byte signature R || S over `length` message bytes (0 allowed) under a
/// 32-byte public key. 0 when valid, -1 for every kind of failure. S must
/// be below L. Allocates nothing; runs in variable time on public values and
/// compares R in constant time.
int Ed25519Verify(const uint8_t* message, size_t length, const uint8_t publicKey[32],
                  const uint8_t signature[64]);

/// Decodes a point encoding into its negation with Z = 1; 0 when no x
/// exists for the encoded y, else 1.
int Ed25519DecodeNegatedPoint(Ed25519Point& out, const uint8_t encoded[32]);

/// out = [a]P + [b]B for reduced scalars; T of out is not maintained.
void Ed25519DoubleScalarMultiply(Ed25519Point& out, const Ed25519Point& p, const Ed25519Scalar& a,
                                 const Ed25519Scalar& b);

/// The canonical 32-byte encoding of a point (X, Y and Z are read).
void Ed25519EncodePoint(uint8_t out[32], const Ed25519Point& point);

/// out = the little-endian value of `length` bytes (at most 64) modulo L.
void Ed25519ScalarFromBytes(Ed25519Scalar& out, const uint8_t* bytes, size_t length);

}  // namespace Brix::Pki
