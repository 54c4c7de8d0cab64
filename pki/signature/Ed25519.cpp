/*
 * Verifies Ed25519 signatures with its own field, point and scalar arithmetic. Field elements are
 * five 51-bit limbs that may run slightly over between steps and become unique in FeToBytes.
 * Ed25519Verify checks S, decodes the negated public key, hashes R, the key and the message into a
 * scalar, and compares the encoding of h(-A) + S B with R. Points move between extended form for
 * storage, completed form as the direct result of an addition or doubling, and Niels forms for
 * table entries. The table of base point multiples is built on first use and then shared.
 */
#include "pki/signature/Ed25519.h"

#include <cstring>

#include "pki/crypto/Sha512.h"
#include "pki/signature/LittleEndianWords.h"

namespace Brix::Pki
{

namespace
{

using u64 = uint64_t;
using u128 = unsigned __int128;
using Fe = Ed25519FieldElement;

// Five limbs of 51 bits cover 255 bits. As 2^255 = 19 modulo p, whatever leaves the top limb
// returns to the bottom one times 19.
constexpr u64 kMask51 = (u64(1) << 51) - 1;

const Fe kD = {{0x34dca135978a3, 0x1a8283b156ebd, 0x5e7a26001c029, 0x739c663a03cbb, 0x52036cee2b6ff}};
const Fe kD2 = {{0x69b9426b2f159, 0x35050762add7a, 0x3cf44c0038052, 0x6738cc7407977, 0x2406d9dc56dff}};
const Fe kSqrtM1 = {{0x61b274a0ea0b0, 0x0d5a5fc8f189d, 0x7ef5e9cbd0c60, 0x78595a6804c9e, 0x2b8324804fc1d}};

// The group order L and the Barrett constant floor(2^512 / L).
const u64 kOrder[4] = {0x5812631a5cf5d3ed, 0x14def9dea2f79cd6, 0x0000000000000000, 0x1000000000000000};
// Least significant word first, like the order; the value needs five words because it is about
// 2^260.
const u64 kBarrett[5] = {0xed9ce5a30a2c131b, 0x2106215d086329a7, 0xffffffffffffffeb, 0xffffffffffffffff,
                         0x000000000000000f};

void FeZero(Fe& h)
{
    std::memset(&h, 0, sizeof(h));
}

void FeOne(Fe& h)
{
    FeZero(h);
    h.v[0] = 1;
}

void FeCarry(Fe& h)
{
    // One pass from the bottom limb up. The final fold can push limb 0 a little past 51 bits
    // again, so the result is loosely reduced, not canonical.
    u64 c;
    c = h.v[0] >> 51;
    h.v[0] &= kMask51;
    h.v[1] += c;
    c = h.v[1] >> 51;
    h.v[1] &= kMask51;
    h.v[2] += c;
    c = h.v[2] >> 51;
    h.v[2] &= kMask51;
    h.v[3] += c;
    c = h.v[3] >> 51;
    h.v[3] &= kMask51;
    h.v[4] += c;
    c = h.v[4] >> 51;
    h.v[4] &= kMask51;
    h.v[0] += c * 19;
}

void FeAdd(Fe& h, const Fe& f, const Fe& g)
{
    // No carry is made, so limbs grow by a bit; the sum should go into a multiplication, FeSub or
    // FeCarry before it grows much further.
    for (int i = 0; i < 5; ++i)
        h.v[i] = f.v[i] + g.v[i];
}

/// h = f - g + 4p, carried once, so that no limb goes negative even when g
/// is an uncarried sum.
void FeSub(Fe& h, const Fe& f, const Fe& g)
{
    // The added limbs are those of 4p, just under 2^53 each. A limb of g may be that large before
    // the unsigned subtraction could wrap.
    h.v[0] = f.v[0] + 4 * ((u64(1) << 51) - 19) - g.v[0];
    for (int i = 1; i < 5; ++i)
        h.v[i] = f.v[i] + 4 * ((u64(1) << 51) - 1) - g.v[i];
    FeCarry(h);
}

void FeNeg(Fe& h, const Fe& f)
{
    Fe zero;
    FeZero(zero);
    FeSub(h, zero, f);
}

void FeReduceProducts(Fe& h, u128 r0, u128 r1, u128 r2, u128 r3, u128 r4)
{
    // Each column passes its part above 51 bits to the next one. The columns must stay below 2^115
    // for these carries to fit 64 bits.
    r1 += static_cast<u64>(r0 >> 51);
    u64 h0 = static_cast<u64>(r0) & kMask51;
    r2 += static_cast<u64>(r1 >> 51);
    u64 h1 = static_cast<u64>(r1) & kMask51;
    r3 += static_cast<u64>(r2 >> 51);
    u64 h2 = static_cast<u64>(r2) & kMask51;
    r4 += static_cast<u64>(r3 >> 51);
    u64 h3 = static_cast<u64>(r3) & kMask51;
    u64 carry = static_cast<u64>(r4 >> 51);
    u64 h4 = static_cast<u64>(r4) & kMask51;
    // The top carry times 19 can exceed 64 bits, hence the 128-bit sum. Limb 1 takes the last
    // carry without passing it on and may end slightly above 51 bits.
    u128 low = static_cast<u128>(h0) + static_cast<u128>(carry) * 19;
    h0 = static_cast<u64>(low) & kMask51;
    h1 += static_cast<u64>(low >> 51);
    h.v[0] = h0;
    h.v[1] = h1;
    h.v[2] = h2;
    h.v[3] = h3;
    h.v[4] = h4;
}

/// The 25 limb products in 128 bits; products past 2^255 fold back with 19.
void FeMul(Fe& h, const Fe& f, const Fe& g)
{
    // The limbs are copied out first, so h may be the same object as f or g.
    const u64 f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    const u64 g0 = g.v[0], g1 = g.v[1], g2 = g.v[2], g3 = g.v[3], g4 = g.v[4];
    // A product of limbs i and j with i + j >= 5 has weight 2^255 or more, so it drops five places
    // and gains a factor 19: f1 * g4 lands in column 0 as 19 * f1 * g4.
    const u64 g1_19 = 19 * g1, g2_19 = 19 * g2, g3_19 = 19 * g3, g4_19 = 19 * g4;
    u128 r0 = (u128)f0 * g0 + (u128)f1 * g4_19 + (u128)f2 * g3_19 + (u128)f3 * g2_19 + (u128)f4 * g1_19;
    u128 r1 = (u128)f0 * g1 + (u128)f1 * g0 + (u128)f2 * g4_19 + (u128)f3 * g3_19 + (u128)f4 * g2_19;
    u128 r2 = (u128)f0 * g2 + (u128)f1 * g1 + (u128)f2 * g0 + (u128)f3 * g4_19 + (u128)f4 * g3_19;
    u128 r3 = (u128)f0 * g3 + (u128)f1 * g2 + (u128)f2 * g1 + (u128)f3 * g0 + (u128)f4 * g4_19;
    u128 r4 = (u128)f0 * g4 + (u128)f1 * g3 + (u128)f2 * g2 + (u128)f3 * g1 + (u128)f4 * g0;
    FeReduceProducts(h, r0, r1, r2, r3, r4);
}

/// f^2 with the doubled cross products.
void FeSquare(Fe& h, const Fe& f)
{
    const u64 f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    // Mirror products are taken once and doubled; those that also wrap past 2^255 use 2 * 19 = 38.
    const u64 f0_2 = 2 * f0, f1_2 = 2 * f1;
    const u64 f1_38 = 38 * f1, f2_38 = 38 * f2, f3_38 = 38 * f3;
    const u64 f3_19 = 19 * f3, f4_19 = 19 * f4;
    u128 r0 = (u128)f0 * f0 + (u128)f1_38 * f4 + (u128)f2_38 * f3;
    u128 r1 = (u128)f0_2 * f1 + (u128)f2_38 * f4 + (u128)f3_19 * f3;
    u128 r2 = (u128)f0_2 * f2 + (u128)f1 * f1 + (u128)f3_38 * f4;
    u128 r3 = (u128)f0_2 * f3 + (u128)f1_2 * f2 + (u128)f4_19 * f4;
    u128 r4 = (u128)f0_2 * f4 + (u128)f1_2 * f3 + (u128)f2 * f2;
    FeReduceProducts(h, r0, r1, r2, r3, r4);
}

void FeSquareRepeated(Fe& h, const Fe& f, int n)
{
    // Gives f^(2^n) for n >= 1; the first squaring happens whatever n is.
    FeSquare(h, f);
    for (int i = 1; i < n; ++i)
        FeSquare(h, h);
}

/// Canonical little-endian encoding of f.
void FeToBytes(uint8_t out[32], const Fe& f)
{
    // Three carry passes leave every limb below 2^51 and the value below
    // 2^255; q then tells whether it is at least p.
    Fe h = f;
    FeCarry(h);
    FeCarry(h);
    FeCarry(h);
    // q = 1 when h >= p
    u64 q = (h.v[0] + 19) >> 51;
    // Carries h + 19 through the limbs without storing it; a final carry means h + 19 >= 2^255,
    // which is h >= p.
    q = (h.v[1] + q) >> 51;
    q = (h.v[2] + q) >> 51;
    q = (h.v[3] + q) >> 51;
    q = (h.v[4] + q) >> 51;
    // Adding 19 and dropping bit 255 at the end subtracts p: h = p becomes 2^255 and then 0.
    h.v[0] += 19 * q;
    h.v[1] += h.v[0] >> 51;
    h.v[0] &= kMask51;
    h.v[2] += h.v[1] >> 51;
    h.v[1] &= kMask51;
    h.v[3] += h.v[2] >> 51;
    h.v[2] &= kMask51;
    h.v[4] += h.v[3] >> 51;
    h.v[3] &= kMask51;
    h.v[4] &= kMask51;
    u64 w[4];
    // Repacks 51-bit limbs into 64-bit words. Word 0 takes limb 0 and the low 13 bits of limb 1,
    // so word 1 starts with the other 38 bits of limb 1.
    w[0] = h.v[0] | (h.v[1] << 51);
    w[1] = (h.v[1] >> 13) | (h.v[2] << 38);
    w[2] = (h.v[2] >> 26) | (h.v[3] << 25);
    w[3] = (h.v[3] >> 39) | (h.v[4] << 12);
    for (int i = 0; i < 32; ++i)
        out[i] = static_cast<uint8_t>(w[i / 8] >> (8 * (i % 8)));
}

/// Bits 0 to 254 of the encoding; y from p up stands for y - p.
void FeFromBytes(Fe& h, const uint8_t in[32])
{
    u64 w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = LoadLittleEndianWord(in, i);
    h.v[0] = w[0] & kMask51;
    h.v[1] = ((w[0] >> 51) | (w[1] << 13)) & kMask51;
    h.v[2] = ((w[1] >> 38) | (w[2] << 26)) & kMask51;
    h.v[3] = ((w[2] >> 25) | (w[3] << 39)) & kMask51;
    // The mask drops bit 255, the sign of x, which the point decoder reads from the last byte
    // itself.
    h.v[4] = (w[3] >> 12) & kMask51;
}

bool FeEqual(const Fe& f, const Fe& g)
{
    // Limbs cannot be compared directly, because one value has several limb forms, for example 0
    // and p.
    uint8_t a[32], b[32];
    FeToBytes(a, f);
    FeToBytes(b, g);
    return std::memcmp(a, b, 32) == 0;
}

bool FeIsNegative(const Fe& f)
{
    // The sign of a coordinate is the low bit of its canonical form, so f has to be fully reduced
    // first.
    uint8_t s[32];
    FeToBytes(s, f);
    return s[0] & 1;
}

/// z^(2^250 - 1) and z^11, the common head of the two exponent chains.
void FePow2250(Fe& out, Fe& z11, const Fe& z)
{
    Fe t0, t1, t2;
    FeSquare(t0, z);                // 2
    FeSquareRepeated(t1, t0, 2);    // 8
    FeMul(t1, z, t1);               // 9
    FeMul(z11, t0, t1);             // 11
    FeSquare(t0, z11);              // 22
    FeMul(t0, t1, t0);              // 2^5 - 1
    FeSquareRepeated(t1, t0, 5);    // 2^10 - 2^5
    FeMul(t0, t1, t0);              // 2^10 - 1
    FeSquareRepeated(t1, t0, 10);   // 2^20 - 2^10
    FeMul(t1, t1, t0);              // 2^20 - 1
    FeSquareRepeated(t2, t1, 20);   // 2^40 - 2^20
    FeMul(t1, t2, t1);              // 2^40 - 1
    FeSquareRepeated(t1, t1, 10);   // 2^50 - 2^10
    FeMul(t0, t1, t0);              // 2^50 - 1
    FeSquareRepeated(t1, t0, 50);   // 2^100 - 2^50
    FeMul(t1, t1, t0);              // 2^100 - 1
    FeSquareRepeated(t2, t1, 100);  // 2^200 - 2^100
    FeMul(t1, t2, t1);              // 2^200 - 1
    FeSquareRepeated(t1, t1, 50);   // 2^250 - 2^50
    FeMul(out, t1, t0);             // 2^250 - 1
}

/// z^(p - 2) = z^-1.
void FeInvert(Fe& out, const Fe& z)
{
    // There is no error for z = 0: the power is then 0 as well.
    Fe t, z11;
    FePow2250(t, z11, z);
    FeSquareRepeated(t, t, 5);  // 2^255 - 2^5
    FeMul(out, t, z11);         // 2^255 - 21
}

/// z^((p - 5) / 8) = z^(2^252 - 3).
void FePow22523(Fe& out, const Fe& z)
{
    Fe t, z11;
    FePow2250(t, z11, z);
    FeSquareRepeated(t, t, 2);  // 2^252 - 4
    FeMul(out, t, z);           // 2^252 - 3
}

/// Point in completed form: x = X/Z, y = Y/T.
struct Completed
{
    Fe X, Y, Z, T;
};

/// (Y + X, Y - X, Z, 2d T).
struct ProjectiveNiels
{
    Fe YPlusX, YMinusX, Z, T2d;
};

/// (y + x, y - x, 2d x y).
struct AffineNiels
{
    Fe YPlusX, YMinusX, XY2d;
};

void ToExtended(Ed25519Point& r, const Completed& p)
{
    // Multiplying through by Z T gives both coordinates one denominator: x = X T / (Z T), y = Y Z
    // / (Z T). The extended T must be x y times that denominator, which is X Y.
    FeMul(r.X, p.X, p.T);
    FeMul(r.Y, p.Y, p.Z);
    FeMul(r.Z, p.Z, p.T);
    FeMul(r.T, p.X, p.Y);
}

/// Before a doubling, which does not read T.
void ToProjective(Ed25519Point& r, const Completed& p)
{
    // Leaves r.T with its old value, so an addition must not follow without ToExtended; this saves
    // one multiplication per doubling.
    FeMul(r.X, p.X, p.T);
    FeMul(r.Y, p.Y, p.Z);
    FeMul(r.Z, p.Z, p.T);
}

void PointDoubleCompleted(Completed& r, const Ed25519Point& p)
{
    // Results are X = (X + Y)^2 - (X^2 + Y^2) = 2 X Y, Y = Y^2 + X^2, Z = Y^2 - X^2 and T = 2 Z^2
    // - (Y^2 - X^2), the right sides using p. p.T is not read.
    Fe t0;
    FeSquare(r.X, p.X);
    FeSquare(r.Z, p.Y);
    FeSquare(r.T, p.Z);
    FeAdd(r.T, r.T, r.T);
    FeAdd(r.Y, p.X, p.Y);
    FeSquare(t0, r.Y);
    FeAdd(r.Y, r.Z, r.X);
    FeSub(r.Z, r.Z, r.X);
    FeSub(r.X, t0, r.Y);
    FeSub(r.T, r.T, r.Z);
}

void PointDouble(Ed25519Point& r, const Ed25519Point& p)
{
    Completed c;
    PointDoubleCompleted(c, p);
    ToExtended(r, c);
}

/// P + Q (or P - Q) for Q given as y + x, y - x and 2d x y over a Z: the
/// product of the two Z coordinates for a projective Niels Q (qz), or P's Z
/// alone for an affine Niels Q (qz null, its Z being 1).
void PointAddNiels(Completed& r, const Ed25519Point& p, const Fe& yPlusX, const Fe& yMinusX, const Fe& t2d,
                   const Fe* qz, bool subtract)
{
    Fe t0;
    FeAdd(r.X, p.Y, p.X);
    FeSub(r.Y, p.Y, p.X);
    // Negating Q changes the sign of its x, which swaps y + x with y - x and flips 2d x y.
    // Subtraction therefore swaps the factors here and exchanges the last sum and difference
    // below.
    FeMul(r.Z, r.X, subtract ? yMinusX : yPlusX);
    FeMul(r.Y, r.Y, subtract ? yPlusX : yMinusX);
    FeMul(r.T, t2d, p.T);
    if (qz)
    {
        // r.X served as a factor above and is free by now, so it holds the Z product for a moment;
        // its final value is written after this.
        FeMul(r.X, p.Z, *qz);
        FeAdd(t0, r.X, r.X);
    }
    else
    {
        FeAdd(t0, p.Z, p.Z);
    }
    FeSub(r.X, r.Z, r.Y);
    FeAdd(r.Y, r.Z, r.Y);
    if (subtract)
    {
        FeSub(r.Z, t0, r.T);
        FeAdd(r.T, t0, r.T);
    }
    else
    {
        FeAdd(r.Z, t0, r.T);
        FeSub(r.T, t0, r.T);
    }
}

void PointAddProjectiveNiels(Completed& r, const Ed25519Point& p, const ProjectiveNiels& q, bool subtract)
{
    PointAddNiels(r, p, q.YPlusX, q.YMinusX, q.T2d, &q.Z, subtract);
}

void PointAddAffineNiels(Completed& r, const Ed25519Point& p, const AffineNiels& q, bool subtract)
{
    PointAddNiels(r, p, q.YPlusX, q.YMinusX, q.XY2d, nullptr, subtract);
}

void ToProjectiveNiels(ProjectiveNiels& r, const Ed25519Point& p)
{
    // The sum is carried because it is stored and later used as a factor, whereas sums used at
    // once are left uncarried.
    FeAdd(r.YPlusX, p.Y, p.X);
    FeCarry(r.YPlusX);
    FeSub(r.YMinusX, p.Y, p.X);
    r.Z = p.Z;
    FeMul(r.T2d, p.T, kD2);
}

/// P + Q for Q in projective Niels form, the sum in projective Niels form.
void PointAddToProjectiveNiels(ProjectiveNiels& r, const Ed25519Point& p, const ProjectiveNiels& q)
{
    Completed c;
    Ed25519Point sum;
    PointAddProjectiveNiels(c, p, q, false);
    ToExtended(sum, c);
    ToProjectiveNiels(r, sum);
}

void SetIdentity(Ed25519Point& p)
{
    FeZero(p.X);
    FeOne(p.Y);
    FeOne(p.Z);
    FeZero(p.T);
}

/// The odd multiples B, 3B, ..., 63B in affine Niels form, computed from
/// the base point once.
struct BaseMultiples
{
    AffineNiels Entries[32];

    BaseMultiples()
    {
        static const uint8_t kBaseEncoding[32] = {
            0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
            0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
        Ed25519Point base, twice, current;
        Ed25519DecodeNegatedPoint(base, kBaseEncoding);
        // The decoder returns the negated point. Changing the sign of x and of T = x y restores
        // the base point itself.
        FeNeg(base.X, base.X);
        FeNeg(base.T, base.T);
        PointDouble(twice, base);
        ProjectiveNiels twiceNiels;
        ToProjectiveNiels(twiceNiels, twice);
        current = base;
        for (int k = 0; k < 32; ++k)
        {
            Fe inverse, x, y;
            // Dividing by Z brings the entry to Z = 1, so an addition from this table needs no
            // multiplication of Z coordinates. The inversion per entry is paid once.
            FeInvert(inverse, current.Z);
            FeMul(x, current.X, inverse);
            FeMul(y, current.Y, inverse);
            FeAdd(Entries[k].YPlusX, y, x);
            FeCarry(Entries[k].YPlusX);
            FeSub(Entries[k].YMinusX, y, x);
            FeMul(Entries[k].XY2d, x, y);
            FeMul(Entries[k].XY2d, Entries[k].XY2d, kD2);
            Completed c;
            // Steps by 2B, so entry k holds (2k + 1)B.
            PointAddProjectiveNiels(c, current, twiceNiels, false);
            ToExtended(current, c);
        }
    }
};

const BaseMultiples& BaseTable()
{
    // A function-local static is initialized once even when several threads arrive together, and
    // is only read afterwards.
    static const BaseMultiples table;
    return table;
}

/// Signed sliding-window digits of a scalar, every non-zero digit odd and
/// within +-bound.
void Slide(int8_t r[256], const Ed25519Scalar& a, int bound)
{
    // Starts from the plain bits; the loop below merges them into fewer, larger digits while the
    // sum of r[i] 2^i stays the same.
    for (int i = 0; i < 256; ++i)
        r[i] = static_cast<int8_t>((a.w[i / 64] >> (i % 64)) & 1);
    for (int j = 0; j < 256; ++j)
    {
        if (!r[j])
            continue;
        for (int k = 1; k <= 6 && j + k < 256; ++k)
        {
            if (!r[j + k])
                continue;
            // A bit k places up is worth 2^k at position j. Since k >= 1 this is even, so r[j]
            // stays odd.
            int shifted = r[j + k] << k;
            if (r[j] + shifted <= bound)
            {
                r[j] = static_cast<int8_t>(r[j] + shifted);
                r[j + k] = 0;
            }
            else if (r[j] - shifted >= -bound)
            {
                // Takes 2^k away here and repays it by adding 2^(k+1) above. With bound 15, the
                // scalar 31 first gathers 15 at position 0; bit 4 then makes it 15 - 16 = -1, and
                // the carry turns into 1 at position 5: 32 - 1 = 31.
                r[j] = static_cast<int8_t>(r[j] - shifted);
                // Adds one at position j + k in binary: ones become zeros until a zero takes the
                // carry.
                for (int m = j + k; m < 256; ++m)
                {
                    if (!r[m])
                    {
                        r[m] = 1;
                        break;
                    }
                    r[m] = 0;
                }
            }
            else
            {
                break;
            }
        }
    }
}

}  // namespace

int Ed25519DecodeNegatedPoint(Ed25519Point& out, const uint8_t encoded[32])
{
    Fe u, v, v3, vxx, check;
    // Solves the curve equation for x: x^2 = u / v with u = y^2 - 1 and v = d y^2 + 1. The root is
    // computed as one power, without a separate inversion.
    FeFromBytes(out.Y, encoded);
    FeOne(out.Z);
    FeSquare(u, out.Y);
    FeMul(v, u, kD);
    FeSub(u, u, out.Z);  // y^2 - 1
    FeAdd(v, v, out.Z);  // d y^2 + 1
    FeSquare(v3, v);
    FeMul(v3, v3, v);  // v^3
    FeSquare(out.X, v3);
    FeMul(out.X, out.X, v);
    FeMul(out.X, out.X, u);  // u v^7
    FePow22523(out.X, out.X);
    FeMul(out.X, out.X, v3);
    FeMul(out.X, out.X, u);  // u v^3 (u v^7)^((p-5)/8)

    // The candidate satisfies v x^2 = u or v x^2 = -u when u / v is a square. The second case is
    // mended with the square root of -1; if neither holds, y belongs to no curve point and the
    // result is 0 with out partly written.
    FeSquare(vxx, out.X);
    FeMul(vxx, vxx, v);
    FeSub(check, vxx, u);
    Fe zero;
    FeZero(zero);
    if (!FeEqual(check, zero))
    {
        FeAdd(check, vxx, u);
        if (!FeEqual(check, zero))
            return 0;
        FeMul(out.X, out.X, kSqrtM1);
    }
    // Keep the negation of the encoded point: flip x when its low bit
    // already equals the sign bit.
    if (FeIsNegative(out.X) == ((encoded[31] >> 7) != 0))
        FeNeg(out.X, out.X);
    // T is computed after the sign is settled, so that it matches the final x.
    FeMul(out.T, out.X, out.Y);
    return 1;
}

void Ed25519DoubleScalarMultiply(Ed25519Point& out, const Ed25519Point& p, const Ed25519Scalar& a,
                                 const Ed25519Scalar& b)
{
    // Computes a p + b B with one shared run of doublings. The bound 15 suits a table of 8 odd
    // multiples made for each call, the bound 63 the 32 stored multiples of B. The running time
    // depends on the scalars, which are public in verification.
    int8_t aDigits[256], bDigits[256];
    Slide(aDigits, a, 15);
    Slide(bDigits, b, 63);

    ProjectiveNiels table[8];
    Ed25519Point twice;
    PointDouble(twice, p);
    ToProjectiveNiels(table[0], p);
    // Entry i holds (2i + 1)p, from p to 15p, each made by adding 2p to the one before.
    for (int i = 0; i < 7; ++i)
        PointAddToProjectiveNiels(table[i + 1], twice, table[i]);

    SetIdentity(out);
    int i = 255;
    // Skips leading zero digits, where doubling the identity would change nothing. If both scalars
    // are zero, out stays the identity.
    while (i >= 0 && !aDigits[i] && !bDigits[i])
        --i;
    const BaseMultiples& base = BaseTable();
    Completed c;
    for (; i >= 0; --i)
    {
        PointDoubleCompleted(c, out);
        if (aDigits[i])
        {
            // An addition reads T, so the completed result is expanded first; both digits can be
            // non-zero at one position, and then this happens twice.
            ToExtended(out, c);
            int d = aDigits[i];
            // Digits are odd, so halving the magnitude gives the index: 1 maps to 0, 15 to 7. A
            // negative digit subtracts the same entry.
            PointAddProjectiveNiels(c, out, table[(d < 0 ? -d : d) / 2], d < 0);
        }
        if (bDigits[i])
        {
            ToExtended(out, c);
            int d = bDigits[i];
            PointAddAffineNiels(c, out, base.Entries[(d < 0 ? -d : d) / 2], d < 0);
        }
        // The next step is a doubling, which needs no T; after the last position the caller gets a
        // full extended point.
        if (i > 0)
            ToProjective(out, c);
        else
            ToExtended(out, c);
    }
}

void Ed25519EncodePoint(uint8_t out[32], const Ed25519Point& point)
{
    Fe inverse, x, y;
    FeInvert(inverse, point.Z);
    FeMul(x, point.X, inverse);
    FeMul(y, point.Y, inverse);
    FeToBytes(out, y);
    // FeToBytes leaves bit 255 clear, and the sign of x goes there.
    out[31] = static_cast<uint8_t>(out[31] | (FeIsNegative(x) ? 0x80 : 0));
}

void Ed25519ScalarFromBytes(Ed25519Scalar& out, const uint8_t* bytes, size_t length)
{
    // Shorter input is padded with zeros at the high end; bytes past the 64th are ignored.
    uint8_t buffer[64] = {};
    std::memcpy(buffer, bytes, length > 64 ? 64 : length);
    u64 x[8];
    for (int i = 0; i < 8; ++i)
        x[i] = LoadLittleEndianWord(buffer, i);
    // Up to 31 bytes stay below 2^248 and so below L, which needs no reduction.
    if (length < 32)
    {
        std::memcpy(out.w, x, sizeof(out.w));
        return;
    }
    // Barrett: q = ((x >> 248) * floor(2^512 / L)) >> 264; r = x - q L
    // modulo 2^264, then at most two subtractions of L.
    u64 q1[5];
    // The shift by 248 is three words and 56 bits, leaving 264 bits in five words. The index test
    // keeps the last step from reading past x[7].
    for (int i = 0; i < 5; ++i)
        q1[i] = (x[i + 3] >> 56) | (i + 4 < 8 ? x[i + 4] << 8 : 0);
    u64 q2[10] = {};
    for (int i = 0; i < 5; ++i)
    {
        u64 carry = 0;
        for (int j = 0; j < 5; ++j)
        {
            u128 t = (u128)q1[i] * kBarrett[j] + q2[i + j] + carry;
            q2[i + j] = static_cast<u64>(t);
            carry = static_cast<u64>(t >> 64);
        }
        q2[i + 5] = carry;
    }
    u64 q3[5];
    // The shift by 264 is four words and 8 bits. Together with the 248 above it divides by the
    // 2^512 in the constant, so q3 estimates x / L and never exceeds it.
    for (int i = 0; i < 5; ++i)
        q3[i] = (q2[i + 4] >> 8) | (i + 5 < 10 ? q2[i + 5] << 56 : 0);
    u64 r2[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        u64 carry = 0;
        // Product words from the sixth up are skipped, as the remainder is small enough to be
        // known from its low 264 bits.
        for (int j = 0; j < 4 && i + j < 5; ++j)
        {
            u128 t = (u128)q3[i] * kOrder[j] + r2[i + j] + carry;
            r2[i + j] = static_cast<u64>(t);
            carry = static_cast<u64>(t >> 64);
        }
        if (i + 4 < 5)
            r2[i + 4] += carry;
    }
    u64 r[5];
    u64 borrow = 0;
    for (int i = 0; i < 5; ++i)
    {
        u128 d = (u128)x[i] - r2[i] - borrow;
        r[i] = static_cast<u64>(d);
        // A negative difference wraps in 128 bits and sets its high word to ones, so the low bit
        // of that word is the borrow.
        borrow = static_cast<u64>(d >> 64) & 1;
    }
    r[4] &= 0xff;  // modulo 2^264
    for (int pass = 0; pass < 2; ++pass)
    {
        u64 t[5];
        borrow = 0;
        for (int i = 0; i < 5; ++i)
        {
            u128 d = (u128)r[i] - (i < 4 ? kOrder[i] : 0) - borrow;
            t[i] = static_cast<u64>(d);
            borrow = static_cast<u64>(d >> 64) & 1;
        }
        // No borrow means r was at least L, so the difference replaces it; otherwise r is kept.
        if (!borrow)
            std::memcpy(r, t, sizeof(r));
    }
    // The value is now below L, less than 2^253, so the fifth word is zero and can be left out.
    std::memcpy(out.w, r, sizeof(out.w));
}

int Ed25519Verify(const uint8_t* message, size_t length, const uint8_t publicKey[32],
                  const uint8_t signature[64])
{
    // Returns 0 for a valid signature and -1 otherwise, unlike the decoder, where 1 is success. A
    // null message is accepted with length 0.
    if (!publicKey || !signature || (!message && length != 0))
        return -1;
    const uint8_t* s = signature + 32;
    // S must be below L (RFC 8032); the top-bits test first avoids any work
    // for the grossly out-of-range values.
    if (s[31] > 0x1f || !LittleEndianBelow(s, kOrder, 4))
        return -1;
    Ed25519Point negatedA;
    if (!Ed25519DecodeNegatedPoint(negatedA, publicKey))
        return -1;
    CSha512Context sha;
    uint8_t digest[64];
    // Gives the hash a real address when the message is empty and its pointer may be null.
    static const uint8_t kNothing = 0;
    if (Sha512Init(&sha) != 0 || Sha512Update(&sha, signature, 32) != 0 ||
        Sha512Update(&sha, publicKey, 32) != 0 ||
        Sha512Update(&sha, length ? message : &kNothing, length) != 0 || Sha512Final(&sha, digest, 64) != 0)
        return -1;
    Ed25519Scalar h, sScalar;
    // The 64-byte digest is reduced modulo L. S was found to be below L above, so the next call
    // leaves its value unchanged.
    Ed25519ScalarFromBytes(h, digest, 64);
    Ed25519ScalarFromBytes(sScalar, s, 32);
    Ed25519Point check;
    // A valid signature has S B = R + h A, so h(-A) + S B must give R. This is why the key was
    // decoded negated.
    Ed25519DoubleScalarMultiply(check, negatedA, h, sScalar);
    uint8_t encoded[32];
    Ed25519EncodePoint(encoded, check);
    // R is compared as bytes and never decoded, so an R that is not the canonical encoding of the
    // computed point fails.
    uint8_t difference = 0;
    for (int i = 0; i < 32; ++i)
        difference |= static_cast<uint8_t>(encoded[i] ^ signature[i]);
    return difference == 0 ? 0 : -1;
}

}  // namespace Brix::Pki
