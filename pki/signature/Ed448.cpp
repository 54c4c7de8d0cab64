/*
 * Verifies Ed448 signatures and supplies the field, point and scalar arithmetic this takes. Field
 * values sit loosely reduced in eight 56-bit limbs; FeToBytes gives the unique form, so equality
 * and parity tests go through it. Ed448VerifyMessage range-checks S, decodes the key and R, hashes
 * them with the message into a challenge, reduces that modulo L and evaluates one combined sum
 * that must be the neutral element. The table of base point multiples is built on first use and
 * then shared by later calls.
 */
#include "pki/signature/Ed448.h"

#include <cstring>

#include "pki/crypto/Sha3.h"
#include "pki/signature/LittleEndianWords.h"

namespace Brix::Pki
{

namespace
{

using u64 = uint64_t;
using u128 = unsigned __int128;
using Fe = Ed448FieldElement;

constexpr u64 kMask56 = (u64(1) << 56) - 1;
constexpr int kD = -39081;

// L, lowest word first. The top word is below 2^62, so L is below 2^446 and a doubled scalar still
// fits seven words.
const u64 kOrder[7] = {0x2378c292ab5844f3, 0x216cc2728dc58f55, 0xc44edb49aed63690, 0xffffffff7cca23e9,
                       0xffffffffffffffff, 0xffffffffffffffff, 0x3fffffffffffffff};

const Fe kBaseX = {{0x26a82bc70cc05e, 0x80e18b00938e26, 0xf72ab66511433b, 0xa3d3a46412ae1a, 0x0f1767ea6de324,
                    0x36da9e14657047, 0xed221d15a622bf, 0x4f1970c66bed0d}};
const Fe kBaseY = {{0x08795bf230fa14, 0x132c4ed7c8ad98, 0x1ce67c39c4fdbd, 0x05a0c2d73ad3ff, 0xa3984087789c1e,
                    0xc7624bea73736c, 0x248876203756c9, 0x693f46716eb6bc}};

void FeSet(Fe& h, u64 value)
{
    std::memset(&h, 0, sizeof(h));
    h.v[0] = value;
}

/// One carry pass; what leaves limb 7 goes into limbs 0 and 4, as
/// 2^448 = 2^224 + 1.
void FeWeakReduce(Fe& h)
{
    // Taken before the pass, since limb 7 receives limb 6's carry last. Limb 7 may therefore end
    // slightly above 56 bits, so one call does not give a canonical value.
    u64 top = h.v[7] >> 56;
    h.v[7] &= kMask56;
    h.v[0] += top;
    h.v[4] += top;
    for (int i = 0; i < 7; ++i)
    {
        h.v[i + 1] += h.v[i] >> 56;
        h.v[i] &= kMask56;
    }
}

void FeAdd(Fe& h, const Fe& a, const Fe& b)
{
    for (int i = 0; i < 8; ++i)
        h.v[i] = a.v[i] + b.v[i];
    FeWeakReduce(h);
}

/// a - b + 2p limb by limb, so no limb goes negative.
void FeSub(Fe& h, const Fe& a, const Fe& b)
{
    // Limb 4 of p is 2^56 - 2 and the others are 2^56 - 1, hence the two constants. Limbs of b
    // must not exceed them, which holds for weakly reduced values; a larger limb would wrap.
    for (int i = 0; i < 8; ++i)
        h.v[i] = a.v[i] + (i == 4 ? 2 * kMask56 - 2 : 2 * kMask56) - b.v[i];
    FeWeakReduce(h);
}

void FeNeg(Fe& h, const Fe& a)
{
    Fe zero;
    FeSet(zero, 0);
    FeSub(h, zero, a);
}

/// Carries eight 128-bit limbs into h: what passes limb 7 goes into limbs 0
/// and 4, then one weak reduction.
void FeCarryWide(Fe& h, u128* c)
{
    for (int i = 0; i < 7; ++i)
    {
        c[i + 1] += c[i] >> 56;
        c[i] &= kMask56;
    }
    u128 top = c[7] >> 56;
    c[7] &= kMask56;
    c[0] += top;
    c[4] += top;
    for (int i = 0; i < 8; ++i)
        h.v[i] = static_cast<u64>(c[i]);
    FeWeakReduce(h);
}

// Schoolbook product gathered in a local array, so h may be the same object as a or b.
void FeMul(Fe& h, const Fe& a, const Fe& b)
{
    u128 c[16] = {};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            c[i + j] += static_cast<u128>(a.v[i]) * b.v[j];
    // Fold limbs 8 to 14 (weight 2^448 and up) into k - 8 and k - 4.
    for (int k = 14; k >= 8; --k)
    {
        // The descending order matters: limb 14 lands in 6 and 10, and limb 10 is folded later
        // into 2 and 6. Going upwards would add to limbs 8 to 10 after they had been folded and
        // lose those amounts.
        c[k - 8] += c[k];
        c[k - 4] += c[k];
        c[k] = 0;
    }
    FeCarryWide(h, c);
}

void FeSquare(Fe& h, const Fe& a)
{
    FeMul(h, a, a);
}

void FeMulSmall(Fe& h, const Fe& a, u64 k)
{
    u128 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = static_cast<u128>(a.v[i]) * k;
    FeCarryWide(h, c);
}

/// The canonical value in [0, p) as 56 little-endian bytes.
void FeToBytes(uint8_t out[56], const Fe& a)
{
    Fe h = a;
    FeWeakReduce(h);
    FeWeakReduce(h);
    FeWeakReduce(h);
    for (int pass = 0; pass < 2; ++pass)
    {
        // Subtract p when the value is not below it.
        u64 t[8];
        u64 borrow = 0;
        for (int i = 0; i < 8; ++i)
        {
            // Limb k of p. For the value p + 1 (limbs 0 to 3 zero, the rest full) the borrow runs
            // through limbs 0 to 3 and ends at limb 4, leaving 1. A final borrow means the value
            // was already below p and is kept.
            u64 pi = i == 4 ? kMask56 - 1 : kMask56;
            u64 d = h.v[i] - pi - borrow;
            borrow = (d >> 63) & 1;
            t[i] = d & kMask56;
        }
        if (!borrow)
            std::memcpy(h.v, t, sizeof(t));
    }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 7; ++j)
            out[7 * i + j] = static_cast<uint8_t>(h.v[i] >> (8 * j));
}

bool FeEqual(const Fe& a, const Fe& b)
{
    // One value can have several limb patterns, so the limbs cannot be compared directly.
    uint8_t x[56], y[56];
    FeToBytes(x, a);
    FeToBytes(y, b);
    return std::memcmp(x, y, 56) == 0;
}

bool FeIsZero(const Fe& a)
{
    Fe zero;
    FeSet(zero, 0);
    return FeEqual(a, zero);
}

/// out = x^((p - 3) / 4) = x^(2^446 - 2^222 - 1); true only when x out^2 = 1,
/// so false for 0 and every non-square.
bool FeInverseSquareRoot(Fe& out, const Fe& input)
{
    const Fe x = input;  // out may be the input
    Fe r = x;
    // Each round turns exponent e into 2e + 1, appending a 1 bit: 1, 3, 7 and so on.
    for (int i = 0; i < 222; ++i)  // x^(2^223 - 1)
    {
        FeSquare(r, r);
        FeMul(r, r, x);
    }
    FeSquare(r, r);  // bit 222 is clear
    for (int i = 0; i < 222; ++i)
    {
        FeSquare(r, r);
        FeMul(r, r, x);
    }
    out = r;
    Fe check, one;
    FeSquare(check, r);
    FeMul(check, check, x);
    FeSet(one, 1);
    return FeEqual(check, one);
}

void PointIdentity(Ed448Point& p)
{
    FeSet(p.X, 0);
    FeSet(p.Y, 1);
    FeSet(p.Z, 1);
}

/// Complete projective addition on x^2 + y^2 = 1 + d x^2 y^2.
void PointAdd(Ed448Point& r, const Ed448Point& p, const Ed448Point& q)
{
    // The formulas need no special case for equal points or the neutral element. Coordinates of r
    // are written only after the last read of p and q, so r may be either of them.
    Fe a, b, c, d, e, f, g, h, t;
    FeMul(a, p.Z, q.Z);
    FeSquare(b, a);
    FeMul(c, p.X, q.X);
    FeMul(d, p.Y, q.Y);
    FeMul(e, c, d);
    FeMulSmall(e, e, -kD);
    FeNeg(e, e);  // d C D with d negative
    FeSub(f, b, e);
    FeAdd(g, b, e);
    FeAdd(h, p.X, p.Y);
    FeAdd(t, q.X, q.Y);
    FeMul(h, h, t);
    FeSub(h, h, c);
    FeSub(h, h, d);
    FeMul(r.X, a, f);
    FeMul(r.X, r.X, h);
    FeSub(t, d, c);
    FeMul(r.Y, a, g);
    FeMul(r.Y, r.Y, t);
    FeMul(r.Z, f, g);
}

// Doubles with fewer multiplications than PointAdd and without the curve constant. As there, r may
// be p.
void PointDouble(Ed448Point& r, const Ed448Point& p)
{
    Fe b, c, d, e, h, j;
    FeAdd(b, p.X, p.Y);
    FeSquare(b, b);
    FeSquare(c, p.X);
    FeSquare(d, p.Y);
    FeAdd(e, c, d);
    FeSquare(h, p.Z);
    FeAdd(h, h, h);
    FeSub(j, e, h);
    FeSub(b, b, e);
    FeMul(r.X, b, j);
    FeSub(c, c, d);
    FeMul(r.Y, e, c);
    FeMul(r.Z, e, j);
}

void PointNegate(Ed448Point& r, const Ed448Point& p)
{
    FeNeg(r.X, p.X);
    r.Y = p.Y;
    r.Z = p.Z;
}

/// Multiples 0 to 15 of a point, for four-bit windows.
void WindowTable(Ed448Point table[16], const Ed448Point& p)
{
    PointIdentity(table[0]);
    table[1] = p;
    for (int i = 2; i < 16; ++i)
        PointAdd(table[i], table[i - 1], p);
}

struct BaseMultiples
{
    Ed448Point Entries[16];
    BaseMultiples()
    {
        Ed448Point base;
        base.X = kBaseX;
        base.Y = kBaseY;
        FeSet(base.Z, 1);
        WindowTable(Entries, base);
    }
};

// The static local is constructed once, on the first call, even when threads race to it.
const BaseMultiples& BaseTable()
{
    static const BaseMultiples table;
    return table;
}

// Four-bit digit number index, from 0 (lowest) to 111; index 17 reads bits 4 to 7 of word 1.
unsigned Nibble(const Ed448Scalar& s, int index)
{
    return (s.w[index / 16] >> (4 * (index % 16))) & 15;
}

/// out = [a]B + [b]P with one chain of doublings over four-bit windows.
void DoubleScalarMultiply(Ed448Point& out, const Ed448Scalar& a, const Ed448Point& p, const Ed448Scalar& b)
{
    Ed448Point table[16];
    WindowTable(table, p);
    const BaseMultiples& base = BaseTable();
    PointIdentity(out);
    for (int i = 111; i >= 0; --i)
    {
        // Shifts the sum by one digit. With a = 0x12 and b = 0, digit 1 adds B, four doublings
        // give 16B, and digit 0 adds 2B for 18B.
        for (int k = 0; k < 4; ++k)
            PointDouble(out, out);
        unsigned na = Nibble(a, i);
        unsigned nb = Nibble(b, i);
        if (na)
            PointAdd(out, out, base.Entries[na]);
        if (nb)
            PointAdd(out, out, table[nb]);
    }
}

/// S as 57 little-endian bytes: below L, so its top byte is 0.
bool ScalarBelowOrder(const uint8_t s[57])
{
    // Without this bound S + L would satisfy the same equation, giving one message a second
    // accepted signature.
    return s[56] == 0 && LittleEndianBelow(s, kOrder, 7);
}

}  // namespace

bool Ed448DecodePoint(Ed448Point& out, const uint8_t encoded[57])
{
    if (encoded[56] & 0x7f)
        return false;
    bool sign = (encoded[56] >> 7) != 0;
    Fe y;
    for (int i = 0; i < 8; ++i)
    {
        y.v[i] = 0;
        for (int j = 0; j < 7; ++j)
            y.v[i] |= static_cast<u64>(encoded[7 * i + j]) << (8 * j);
    }
    // y must be below p: compare with the canonical form.
    uint8_t canonical[56];
    FeToBytes(canonical, y);
    if (std::memcmp(canonical, encoded, 56) != 0)
        return false;
    Fe yy, num, den, one, t, x;
    FeSet(one, 1);
    FeSquare(yy, y);
    FeSub(num, one, yy);  // 1 - y^2
    FeMulSmall(den, yy, -kD);
    FeAdd(den, one, den);  // 1 - d y^2 = 1 + 39081 y^2
    FeMul(t, num, den);
    if (!FeInverseSquareRoot(t, t))
        return false;
    // t holds 1/sqrt(num den), so t num is sqrt(num/den), found without a separate inversion. For
    // y = 1 or -1 num is 0 and the root test above has already refused it.
    FeMul(x, t, num);
    uint8_t xBytes[56];
    FeToBytes(xBytes, x);
    // Parity is defined on the canonical value. As p is odd and x is not 0, the other root p - x
    // has the opposite parity.
    if ((xBytes[0] & 1) != (sign ? 1 : 0))
        FeNeg(x, x);
    out.X = x;
    out.Y = y;
    FeSet(out.Z, 1);
    return true;
}

void Ed448ScalarFromBytes(Ed448Scalar& out, const uint8_t* bytes, size_t length)
{
    // Bit by bit from the most significant end: r = 2r + bit, minus L when
    // that reaches it; r stays below L throughout.
    u64 r[7] = {};
    for (size_t byte = length; byte-- > 0;)
    {
        for (int bit = 7; bit >= 0; --bit)
        {
            u64 carry = (bytes[byte] >> bit) & 1;
            for (int i = 0; i < 7; ++i)
            {
                u64 next = r[i] >> 63;
                r[i] = (r[i] << 1) | carry;
                carry = next;
            }
            u64 t[7];
            u64 borrow = 0;
            for (int i = 0; i < 7; ++i)
            {
                // A negative difference wraps in 128 bits, so bit 64 is the borrow. Since r was
                // below L, 2r + 1 is below 2L and one subtraction is enough.
                u128 d = static_cast<u128>(r[i]) - kOrder[i] - borrow;
                t[i] = static_cast<u64>(d);
                borrow = static_cast<u64>(d >> 64) & 1;
            }
            if (!borrow)
                std::memcpy(r, t, sizeof(r));
        }
    }
    std::memcpy(out.w, r, sizeof(r));
}

bool Ed448VerifyMessage(const uint8_t* message, size_t length, const uint8_t publicKey[57],
                        const uint8_t signature[114])
{
    // An empty message returns false, just as a null pointer does.
    if (!message || length == 0 || !publicKey || !signature)
        return false;
    uint8_t sig[114];
    std::memcpy(sig, signature, sizeof(sig));
    if (!ScalarBelowOrder(sig + 57))
        return false;
    Ed448Point a, r;
    if (!Ed448DecodePoint(a, publicKey) || !Ed448DecodePoint(r, sig))
        return false;

    ShakeState shake;
    std::memset(&shake, 0, sizeof(shake));
    // The last two bytes are the phflag and the context length, both 0.
    static const uint8_t kPrefix[10] = {'S', 'i', 'g', 'E', 'd', '4', '4', '8', 0, 0};
    uint8_t challenge[114];
    if (Shake256Init(&shake) != 0 || ShakeAbsorb(&shake, kPrefix, sizeof(kPrefix)) != 0 ||
        ShakeAbsorb(&shake, sig, 57) != 0 || ShakeAbsorb(&shake, publicKey, 57) != 0 ||
        ShakeAbsorb(&shake, message, length) != 0 || ShakeSqueeze(&shake, challenge, sizeof(challenge)) != 0)
        return false;
    Ed448Scalar k, s;
    // Reduces the 912-bit digest modulo L, as the digit loop reads only 448 bits. S is already
    // below L, so the next call merely loads it into words.
    Ed448ScalarFromBytes(k, challenge, sizeof(challenge));
    Ed448ScalarFromBytes(s, sig + 57, 57);

    // [s]B + [k](-A) - R, multiplied by the cofactor 4, must be the identity.
    Ed448Point negatedA, negatedR, sum;
    PointNegate(negatedA, a);
    PointNegate(negatedR, r);
    DoubleScalarMultiply(sum, s, negatedA, k);
    PointAdd(sum, sum, negatedR);
    // Two doublings multiply by 4, which removes any difference of small order between the two
    // sides.
    PointDouble(sum, sum);
    PointDouble(sum, sum);
    // The neutral element has X = 0 and Y = Z. X = 0 alone would also accept the point of order
    // two, where Y = -Z.
    return FeIsZero(sum.X) && FeEqual(sum.Y, sum.Z);
}

}  // namespace Brix::Pki
