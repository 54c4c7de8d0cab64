#include "pki/signature/ModularArithmetic.h"

#include <cstring>

#include "pki/signature/EccCurveParameters.h"
#include "pki/signature/FixedWords.h"

namespace Brix::Pki
{

namespace
{

using u128 = unsigned __int128;

// Fixed-size word loops for the residues of the NIST primes (N is the
// element word count: 5, 7 or 9).
template <int N>
bool LessThanFixed(const uint64_t* a, const uint64_t* b)
{
#pragma GCC unroll 18
    for (int i = N - 1; i >= 0; --i)
    {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

/// Product of two S-word values into 2S words.
template <int S>
void MultiplyFixed(uint64_t* out, const uint64_t* a, const uint64_t* b)
{
    uint64_t t[2 * S] = {};
#pragma GCC unroll 18
    for (int i = 0; i < S; ++i)
    {
        uint64_t carry = 0;
#pragma GCC unroll 18
        for (int j = 0; j < S; ++j)
        {
            u128 p = static_cast<u128>(a[i]) * b[j] + t[i + j] + carry;
            t[i + j] = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
        t[i + S] = carry;
    }
    std::memcpy(out, t, sizeof(t));
}

/// Residue operations of one special prime with N words, of which the
/// values use the low S.
template <int N, int S>
struct FixedField
{
    static bool Add(uint64_t* x, const uint64_t* y, const uint64_t* m)
    {
        if (AddFixed<N>(x, x, y) != 0)
            return false;
        if (!LessThanFixed<N>(x, m))
            SubtractFixed<N>(x, x, m);
        return true;
    }
    static void Subtract(uint64_t* x, const uint64_t* y, const uint64_t* m)
    {
        SubtractFixed<N>(x, x, y);
        if (x[N - 1] >> 63)
            AddFixed<N>(x, x, m);
    }
    /// False when an operand has words above S (not a residue).
    static bool Product(uint64_t* out, const uint64_t* x, const uint64_t* y)
    {
#pragma GCC unroll 18
        for (int i = S; i < N; ++i)
        {
            if (x[i] || y[i])
                return false;
        }
        MultiplyFixed<S>(out, x, y);
#pragma GCC unroll 18
        for (int i = 2 * S; i < 2 * N; ++i)
            out[i] = 0;
        return true;
    }
    /// Brings a fast-reduction result, possibly negative or not below m,
    /// into [0, m).
    static bool Correct(uint64_t* x, const uint64_t* m)
    {
        while (x[N - 1] >> 63)
            AddFixed<N>(x, x, m);
        while (!LessThanFixed<N>(x, m))
        {
            if (SubtractFixed<N>(x, x, m) != 0)
                return false;
        }
        return true;
    }
};

/// One row of the 4 x 4 product: t[i..i+4] += a_i * b.
inline void ProductRow4(uint64_t* t, uint64_t ai, const uint64_t* b, int i)
{
    u128 p = static_cast<u128>(ai) * b[0] + t[i];
    t[i] = static_cast<uint64_t>(p);
    p = static_cast<u128>(ai) * b[1] + t[i + 1] + static_cast<uint64_t>(p >> 64);
    t[i + 1] = static_cast<uint64_t>(p);
    p = static_cast<u128>(ai) * b[2] + t[i + 2] + static_cast<uint64_t>(p >> 64);
    t[i + 2] = static_cast<uint64_t>(p);
    p = static_cast<u128>(ai) * b[3] + t[i + 3] + static_cast<uint64_t>(p >> 64);
    t[i + 3] = static_cast<uint64_t>(p);
    t[i + 4] = static_cast<uint64_t>(p >> 64);
}

/// The 4 x 4 word product in straight-line code (the P-256 inner loop).
template <>
void MultiplyFixed<4>(uint64_t* out, const uint64_t* a, const uint64_t* b)
{
    out[0] = out[1] = out[2] = out[3] = 0;
    ProductRow4(out, a[0], b, 0);
    ProductRow4(out, a[1], b, 1);
    ProductRow4(out, a[2], b, 2);
    ProductRow4(out, a[3], b, 3);
}

using FieldP256 = FixedField<5, 4>;
using FieldP384 = FixedField<7, 6>;
using FieldP521 = FixedField<9, 9>;

/// 2^384 modulo the P-384 prime as a signed sum of 32-bit word powers:
/// 2^384 = 2^128 + 2^96 - 2^32 + 1.
struct FoldTerm
{
    int Offset;
    int Sign;
};
const FoldTerm kFold384[] = {{4, 1}, {3, 1}, {1, -1}, {0, 1}};

/// Folds the 32-bit words of a product of two residues above word `k` back
/// into the low k words with the prime's terms, twice, then propagates the
/// signed carries; the final signed carry lands in word k and above.
void FoldSolinas(int64_t* w, int k, const FoldTerm* terms, int termCount)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 2 * k - 1; i >= k; --i)
        {
            int64_t h = w[i];
            if (h == 0)
                continue;
            w[i] = 0;
            for (int t = 0; t < termCount; ++t)
                w[i - k + terms[t].Offset] += terms[t].Sign * h;
        }
        int64_t carry = 0;
        for (int i = 0; i < 2 * k; ++i)
        {
            int64_t v = w[i] + carry;
            w[i] = v & 0xffffffff;
            carry = v >> 32;  // arithmetic shift: floor division
        }
        w[2 * k] += carry;
        if (pass == 0)
        {
            // Carries above word 2k-1 are folded on the next pass.
            w[2 * k - 1] += w[2 * k] << 32;
            w[2 * k] = 0;
        }
    }
}

/// The FIPS 186-4 sum for the P-256 prime, word by word in 32-bit words
/// c0..c15 with signed 64-bit carries: s1 + 2 s2 + 2 s3 + s4 + s5 - d1 - d2
/// - d3 - d4. The signed final carry goes into word 4, so the result may be
/// negative or not below p.
void ReduceP256(uint64_t* out, const uint64_t* t)
{
    const int64_t c0 = static_cast<int64_t>(t[0] & 0xffffffff), c1 = static_cast<int64_t>(t[0] >> 32);
    const int64_t c2 = static_cast<int64_t>(t[1] & 0xffffffff), c3 = static_cast<int64_t>(t[1] >> 32);
    const int64_t c4 = static_cast<int64_t>(t[2] & 0xffffffff), c5 = static_cast<int64_t>(t[2] >> 32);
    const int64_t c6 = static_cast<int64_t>(t[3] & 0xffffffff), c7 = static_cast<int64_t>(t[3] >> 32);
    const int64_t c8 = static_cast<int64_t>(t[4] & 0xffffffff), c9 = static_cast<int64_t>(t[4] >> 32);
    const int64_t c10 = static_cast<int64_t>(t[5] & 0xffffffff), c11 = static_cast<int64_t>(t[5] >> 32);
    const int64_t c12 = static_cast<int64_t>(t[6] & 0xffffffff), c13 = static_cast<int64_t>(t[6] >> 32);
    const int64_t c14 = static_cast<int64_t>(t[7] & 0xffffffff), c15 = static_cast<int64_t>(t[7] >> 32);
    int64_t w0 = c0 + c8 + c9 - c11 - c12 - c13 - c14;
    int64_t w1 = c1 + c9 + c10 - c12 - c13 - c14 - c15;
    int64_t w2 = c2 + c10 + c11 - c13 - c14 - c15;
    int64_t w3 = c3 + 2 * c11 + 2 * c12 + c13 - c15 - c8 - c9;
    int64_t w4 = c4 + 2 * c12 + 2 * c13 + c14 - c9 - c10;
    int64_t w5 = c5 + 2 * c13 + 2 * c14 + c15 - c10 - c11;
    int64_t w6 = c6 + 3 * c14 + 2 * c15 + c13 - c8 - c9;
    int64_t w7 = c7 + 3 * c15 + c8 - c10 - c11 - c12 - c13;
    // Two carry passes: the first carry c out of 2^256 is folded back once
    // more as c (2^224 - 2^192 - 2^96 + 1), leaving a carry of at most one.
    int64_t carry = 0;
    int64_t* words[8] = {&w0, &w1, &w2, &w3, &w4, &w5, &w6, &w7};
    for (int pass = 0; pass < 2; ++pass)
    {
#pragma GCC unroll 8
        for (int64_t* w : words)
        {
            *w += carry;
            carry = *w >> 32;
            *w &= 0xffffffff;
        }
        if (pass == 0)
        {
            // w0 takes the carry at the start of the second pass.
            w3 -= carry;
            w6 -= carry;
            w7 += carry;
        }
    }
    out[0] = static_cast<uint64_t>(w0) | (static_cast<uint64_t>(w1) << 32);
    out[1] = static_cast<uint64_t>(w2) | (static_cast<uint64_t>(w3) << 32);
    out[2] = static_cast<uint64_t>(w4) | (static_cast<uint64_t>(w5) << 32);
    out[3] = static_cast<uint64_t>(w6) | (static_cast<uint64_t>(w7) << 32);
    out[4] = static_cast<uint64_t>(carry);
}

}  // namespace

ModularArithmetic::ModularArithmetic(const BigNumber* modulus) : Modulus(modulus)
{
    for (int type = 1; type <= 3 && modulus; ++type)
    {
        BigNumber prime;
        if (LoadCurvePrime(type, prime) && prime.Equals(*modulus))
        {
            SpecialPrime = type;
            break;
        }
    }
}

bool ModularArithmetic::Add(BigNumber& x, const BigNumber& y)
{
    if (!Fits(x) || !Fits(y))
        return false;
    const uint64_t* m = Modulus->GetWords();
    switch (SpecialPrime)
    {
        case PrimeP256:
            return FieldP256::Add(x.GetWords(), y.GetWords(), m);
        case PrimeP384:
            return FieldP384::Add(x.GetWords(), y.GetWords(), m);
        case PrimeP521:
            return FieldP521::Add(x.GetWords(), y.GetWords(), m);
        default:
            break;
    }
    if (x.Add(y) != 0)
        return false;
    if (x.Compare(*Modulus) >= 0)
        x.Subtract(*Modulus);
    return true;
}

bool ModularArithmetic::AddCopy(BigNumber& dst, const BigNumber& x, const BigNumber& y)
{
    if (&dst == &y)
        return Add(dst, x);
    return dst.Assign(x) && Add(dst, y);
}

bool ModularArithmetic::Subtract(BigNumber& x, const BigNumber& y)
{
    if (!Fits(x) || !Fits(y))
        return false;
    const uint64_t* m = Modulus->GetWords();
    switch (SpecialPrime)
    {
        case PrimeP256:
            FieldP256::Subtract(x.GetWords(), y.GetWords(), m);
            return true;
        case PrimeP384:
            FieldP384::Subtract(x.GetWords(), y.GetWords(), m);
            return true;
        case PrimeP521:
            FieldP521::Subtract(x.GetWords(), y.GetWords(), m);
            return true;
        default:
            break;
    }
    x.Subtract(y);
    if (x.IsNegative())
        x.Add(*Modulus);
    return true;
}

bool ModularArithmetic::SubtractCopy(BigNumber& dst, const BigNumber& x, const BigNumber& y)
{
    if (&dst == &y)
    {
        // dst = x - dst = -(dst - x)
        return Subtract(dst, x) && Negate(dst);
    }
    return dst.Assign(x) && Subtract(dst, y);
}

bool ModularArithmetic::Negate(BigNumber& x)
{
    if (!Fits(x))
        return false;
    if (x.IsZero())
        return true;
    x.Negate();
    x.Add(*Modulus);
    return true;
}

bool ModularArithmetic::NegateCopy(BigNumber& dst, const BigNumber& x)
{
    return dst.Assign(x) && Negate(dst);
}

bool ModularArithmetic::Multiply(BigNumber& dst, const BigNumber& x, const BigNumber& y)
{
    if (!Fits(x) || !Fits(y))
        return false;
    if (SpecialPrime == Generic)
        return dst.ModMultiply(x, y, *Modulus);
    // Residues of the NIST primes have at most nine words: the product fits
    // 18 words on the stack.
    uint32_t n = Modulus->GetWordCount();
    uint64_t product[18];
    const uint64_t* a = x.GetWords();
    const uint64_t* b = y.GetWords();
    bool fixed = SpecialPrime == PrimeP256   ? FieldP256::Product(product, a, b)
                 : SpecialPrime == PrimeP384 ? FieldP384::Product(product, a, b)
                                             : FieldP521::Product(product, a, b);
    if (!fixed)
        BigWords::Multiply(product, a, n, b, n);
    if (!FastReduce(dst, product))
        return false;
    const uint64_t* m = Modulus->GetWords();
    switch (SpecialPrime)
    {
        case PrimeP256:
            return FieldP256::Correct(dst.GetWords(), m);
        case PrimeP384:
            return FieldP384::Correct(dst.GetWords(), m);
        default:
            return FieldP521::Correct(dst.GetWords(), m);
    }
}

bool ModularArithmetic::FastReduce(BigNumber& dst, const uint64_t* t)
{
    uint32_t n = Modulus->GetWordCount();
    if (!dst.SetWordCount(n))
        return false;
    uint64_t* out = dst.GetWords();
    if (SpecialPrime == PrimeP256)
    {
        ReduceP256(out, t);
        return true;
    }
    if (SpecialPrime == PrimeP521)
    {
        // T = (T >> 521) + (T mod 2^521); residues are below 2^521, so the
        // product fits 1042 bits and the sum fits the nine words.
        for (uint32_t i = 0; i < n; ++i)
        {
            uint64_t hi = (i + 8 < 2 * n ? t[i + 8] >> 9 : 0) | (i + 9 < 2 * n ? t[i + 9] << 55 : 0);
            out[i] = hi;
        }
        uint64_t low[9];
        std::memcpy(low, t, sizeof(low));
        low[8] &= 0x1ff;
        uint64_t carry = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            unsigned __int128 s = static_cast<unsigned __int128>(out[i]) + low[i] + carry;
            out[i] = static_cast<uint64_t>(s);
            carry = static_cast<uint64_t>(s >> 64);
        }
        return carry == 0;
    }
    const int k = 12;
    int64_t w[2 * 12 + 1] = {};
    for (int i = 0; i < 2 * k; ++i)
        w[i] = static_cast<int64_t>((t[i / 2] >> (32 * (i % 2))) & 0xffffffff);
    // Words of the product above 2k 32-bit words are zero for residues.
    FoldSolinas(w, k, kFold384, 4);
    std::memset(out, 0, n * sizeof(uint64_t));
    for (int i = 0; i < k; ++i)
        out[i / 2] |= static_cast<uint64_t>(w[i]) << (32 * (i % 2));
    // The remaining signed value above word k goes into the top words.
    int64_t top = 0;
    for (int i = 2 * k; i >= k; --i)
        top = (top << 32) + w[i];
    for (uint32_t i = static_cast<uint32_t>(k / 2); i < n; ++i)
    {
        out[i] = static_cast<uint64_t>(top);
        top = top < 0 ? -1 : 0;
    }
    return true;
}

bool ModularArithmetic::MultiplySmall(BigNumber& dst, const BigNumber& x, int k)
{
    if (!Fits(x))
        return false;
    uint32_t magnitude = static_cast<uint32_t>(k < 0 ? -static_cast<int64_t>(k) : k);
    if (magnitude > 64)
    {
        if (!Small.SetWordCount(Modulus->GetWordCount()))
            return false;
        Small.SetSmall(magnitude);
        if (k < 0 && !Negate(Small))
            return false;
        return Multiply(dst, x, Small);
    }
    // Small factors by doubling and adding, most significant bit first.
    if (&dst == &x)
    {
        if (!Small.Assign(x))
            return false;
        return MultiplySmall(dst, Small, k);
    }
    if (!dst.SetWordCount(Modulus->GetWordCount()))
        return false;
    dst.SetSmall(0);
    for (int bit = 31 - __builtin_clz(magnitude | 1); bit >= 0; --bit)
    {
        if (!Add(dst, dst))
            return false;
        if (((magnitude >> bit) & 1) && !Add(dst, x))
            return false;
    }
    return k >= 0 || Negate(dst);
}

}  // namespace Brix::Pki
