/*
 * Turns built-in hexadecimal curve constants into BigNumbers of a fixed word count per curve. Load
 * finds the table row for a curve type, converts its six texts through LoadValue and sets the two
 * remaining numbers to 1. LoadCurvePrime takes the same path for the prime alone. The table is
 * constant, and the results belong to the caller's objects.
 */
#include "pki/signature/EccCurveParameters.h"

#include <cstring>

namespace Brix::Pki
{

namespace
{

/// The FIPS 186-4 parameters of one curve as big-endian hexadecimal texts of
/// the coordinate length, in the order p, a, b, n, Gx, Gy.
struct CurveTable
{
    // Length in bytes of each text once decoded; LoadValue refuses a text of another length.
    int CoordinateLength;
    // 64-bit words per number: 32 bytes fill 4 words and get a fifth, 48 bytes fill 6 and get a
    // seventh, while 521 bits fit in 9 words (576 bits) with room to spare.
    int ElementWords;
    const char* Values[6];
};

// The row order is the curve type minus one, and the order of texts within a row must match the
// target list in Load. Leading zero digits are part of a text, since its length is checked.
const CurveTable kCurves[] = {
    {32,
     5,
     {"ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
      "ffffffff00000001000000000000000000000000fffffffffffffffffffffffc",
      "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
      "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551",
      "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296",
      "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5"}},
    {48,
     7,
     {"fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff",
      "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000fffffffc",
      "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875ac656398d8a2ed19d2a85c8edd3ec2aef",
      "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52973",
      "aa87ca22be8b05378eb1c71ef320ad746e1d3b628ba79b9859f741e082542a385502f25dbf55296c3a545e3872760ab7",
      "3617de4a96262c6f5d9e98bf9292dc29f8f41dbd289a147ce9da3113b5f0b8c00a60b1ce1d7e819d7a431d7c90ea0e5f"}},
    {66,
     9,
     {"01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "ffff"
      "ffffffffffffffffffffffffff",
      "01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "ffff"
      "fffffffffffffffffffffffffc",
      "0051953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109e156193951ec7e937b1652c0bd3bb1bf0735"
      "73df"
      "883d2c34f1ef451fd46b503f00",
      "01fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffa51868783bf2f966b7fcc0148f709a5d03b"
      "b5c9"
      "b8899c47aebb6fb71e91386409",
      "00c6858e06b70404e9cd9e3ecb662395b4429c648139053fb521f828af606b4d3dbaa14b5e77efe75928fe1dc127a2ffa8de33"
      "48b3"
      "c1856a429bf97e7e31c2e5bd66",
      "011839296a789a3bc0045c8a5fb42c7d1bd998f54449579b446817afbd17273e662c97ee72995ef42640c550b9013fad076135"
      "3c70"
      "86a272c24088be94769fd16650"}},
};

const CurveTable* FindCurve(int curveType)
{
    if (curveType < 1 || curveType > 3)
        return nullptr;
    // Types start at 1, so type 3 reads row 2.
    return &kCurves[curveType - 1];
}

int HexDigit(char c)
{
    // Expects 0-9 or lowercase a-f and does not check; an uppercase digit would give a wrong
    // value.
    if (c >= '0' && c <= '9')
        return c - '0';
    return c - 'a' + 10;
}

/// Loads one table text into a number of the curve's element words.
bool LoadValue(const CurveTable& curve, const char* hex, BigNumber& target)
{
    // Sized for the longest coordinate, 66 bytes. The length test below runs before the buffer is
    // filled, which keeps the writes within it.
    uint8_t bytes[66];
    size_t length = std::strlen(hex) / 2;
    if (length != static_cast<size_t>(curve.CoordinateLength))
        return false;
    // Two digits make one byte, high half first: "5a" gives 5 << 4 | 10 = 0x5a. The bytes stay
    // big-endian, as FromBytes expects.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));
    // The word count is set before loading and compared afterwards, because later arithmetic
    // refuses operands of unequal size.
    return target.SetWordCount(curve.ElementWords) && target.FromBytes(bytes, length) &&
           target.GetWordCount() == static_cast<uint32_t>(curve.ElementWords);
}

}  // namespace

bool EccCurveParameters::Load(int curveType)
{
    const CurveTable* curve = FindCurve(curveType);
    if (!curve)
        return false;
    // Written before the numbers are loaded, so after a false return the record may be partly
    // filled and must not be used.
    CoordinateLength = curve->CoordinateLength;
    ElementWords = curve->ElementWords;
    BigNumber* targets[6] = {&P, &A, &B, &N, &Gx, &Gy};
    for (int i = 0; i < 6; ++i)
    {
        if (!LoadValue(*curve, curve->Values[i], *targets[i]))
            return false;
    }
    // SetSmall reports nothing, so storage is obtained here, where a failure can still be
    // returned.
    if (!Gz.SetWordCount(ElementWords) || !H.SetWordCount(ElementWords))
        return false;
    Gz.SetSmall(1);
    H.SetSmall(1);
    return true;
}

bool LoadCurvePrime(int curveType, BigNumber& prime)
{
    const CurveTable* curve = FindCurve(curveType);
    // Entry 0 of a row is p; the other five texts are not converted.
    return curve && LoadValue(*curve, curve->Values[0], prime);
}

}  // namespace Brix::Pki
