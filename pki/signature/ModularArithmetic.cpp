#include "pki/signature/ModularArithmetic.h"

#include <cstring>

#include "pki/signature/EccCurveParameters.h"

namespace Brix::Pki
{

namespace
{

/// 2^k modulo the P-256 and P-384 primes as signed sums of 32-bit word
/// powers: 2^256 = 2^224 - 2^192 - 2^96 + 1, 2^384 = 2^128 + 2^96 - 2^32 + 1.
struct FoldTerm
{
    int Offset;
    int Sign;
};
const FoldTerm kFold256[] = {{7, 1}, {6, -1}, {3, -1}, {0, 1}};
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
    uint32_t n = Modulus->GetWordCount();
    if (!Product.SetWordCount(2 * n))
        return false;
    if (&x == &y)
        BigWords::Square(Product.GetWords(), x.GetWords(), n);
    else
        BigWords::Multiply(Product.GetWords(), x.GetWords(), n, y.GetWords(), n);
    if (!FastReduce(dst))
        return false;
    while (dst.IsNegative())
        dst.Add(*Modulus);
    while (dst.Compare(*Modulus) >= 0)
    {
        if (dst.Subtract(*Modulus) != 0)
            return false;
    }
    return true;
}

bool ModularArithmetic::FastReduce(BigNumber& dst)
{
    uint32_t n = Modulus->GetWordCount();
    if (!dst.SetWordCount(n))
        return false;
    const uint64_t* t = Product.GetWords();
    uint64_t* out = dst.GetWords();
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
    const int k = SpecialPrime == PrimeP256 ? 8 : 12;
    int64_t w[2 * 12 + 1] = {};
    for (int i = 0; i < 2 * k; ++i)
        w[i] = static_cast<int64_t>((t[i / 2] >> (32 * (i % 2))) & 0xffffffff);
    // Words of the product above 2k 32-bit words are zero for residues.
    if (SpecialPrime == PrimeP256)
        FoldSolinas(w, k, kFold256, 4);
    else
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
    if (!Fits(x) || !Small.SetWordCount(Modulus->GetWordCount()))
        return false;
    Small.SetSmall(static_cast<uint32_t>(k < 0 ? -static_cast<int64_t>(k) : k));
    if (k < 0 && !Negate(Small))
        return false;
    return Multiply(dst, x, Small);
}

}  // namespace Brix::Pki
