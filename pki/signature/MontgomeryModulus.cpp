#include "pki/signature/MontgomeryModulus.h"

#include <cstdlib>
#include <cstring>

#include "pki/signature/ColumnAccumulator.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace Brix::Pki
{

namespace
{

using u64 = uint64_t;
using u128 = unsigned __int128;

/// Scratch words of Power: five times the modulus's, on the stack up to
/// 4096-bit moduli.
class PowerScratch
{
public:
    explicit PowerScratch(size_t words)
        : Data(words <= kLocalWords ? Local : static_cast<u64*>(std::calloc(words, sizeof(u64))))
    {
    }
    ~PowerScratch()
    {
        if (Data != Local)
            std::free(Data);
    }
    PowerScratch(const PowerScratch&) = delete;
    PowerScratch& operator=(const PowerScratch&) = delete;

    static constexpr size_t kLocalWords = 5 * 64;
    u64 Local[kLocalWords];
    u64* Data;
};

#if defined(__x86_64__)
/// t[0..n-1] += q m[0..n-1] for n of at least one, giving the word carried
/// out. BMI2's flagless multiply and ADX's two carry chains (one adds the low
/// words of the products into t, the other the high words of the previous
/// ones) let the products of a row overlap, close to one multiply per cycle.
/// The words beyond a multiple of four go one by one first. The carry cannot
/// overflow: t + q m < 2^(64 (n + 1)).
u64 RowMultiplyAddAdx(u64* t, const u64* m, u64 q, size_t n)
{
    u64 carry;
    size_t single = n % 4;
    asm("xorl %%r8d, %%r8d\n\t"  // clears both carry flags
                                 // lea, mov and jrcxz leave the flags alone.
        "jrcxz 3f\n\t"
        "4:\n\t"
        "mulx (%[m]), %%rax, %%r9\n\t"
        "adcx (%[t]), %%rax\n\t"
        "adox %%r8, %%rax\n\t"
        "movq %%rax, (%[t])\n\t"
        "movq %%r9, %%r8\n\t"
        "leaq 8(%[m]), %[m]\n\t"
        "leaq 8(%[t]), %[t]\n\t"
        "leaq -1(%%rcx), %%rcx\n\t"
        "jrcxz 3f\n\t"
        "jmp 4b\n\t"
        "3:\n\t"
        "movq %[blocks], %%rcx\n\t"
        "jrcxz 2f\n\t"
        "1:\n\t"
        "mulx (%[m]), %%rax, %%r9\n\t"
        "adcx (%[t]), %%rax\n\t"
        "adox %%r8, %%rax\n\t"
        "movq %%rax, (%[t])\n\t"
        "mulx 8(%[m]), %%rax, %%r8\n\t"
        "adcx 8(%[t]), %%rax\n\t"
        "adox %%r9, %%rax\n\t"
        "movq %%rax, 8(%[t])\n\t"
        "mulx 16(%[m]), %%rax, %%r9\n\t"
        "adcx 16(%[t]), %%rax\n\t"
        "adox %%r8, %%rax\n\t"
        "movq %%rax, 16(%[t])\n\t"
        "mulx 24(%[m]), %%rax, %%r8\n\t"
        "adcx 24(%[t]), %%rax\n\t"
        "adox %%r9, %%rax\n\t"
        "movq %%rax, 24(%[t])\n\t"
        "leaq 32(%[m]), %[m]\n\t"
        "leaq 32(%[t]), %[t]\n\t"
        "leaq -4(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl $0, %%eax\n\t"
        "adcx %%rax, %%r8\n\t"
        "adox %%rax, %%r8\n\t"
        "movq %%r8, %[carry]"
        : [carry] "=r"(carry), [t] "+r"(t), [m] "+r"(m), "+c"(single)
        : "d"(q), [blocks] "r"(n - n % 4)
        : "rax", "r8", "r9", "cc", "memory");
    return carry;
}

bool HasAdx()
{
    // CPUID leaf 7: BMI2 is bit 8 of EBX, ADX bit 19.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return (ebx & (1u << 8)) != 0 && (ebx & (1u << 19)) != 0;
}
#else
bool HasAdx()
{
    return false;
}
#endif

size_t BitLength(const u64* words, size_t count)
{
    while (count > 0 && words[count - 1] == 0)
        --count;
    if (count == 0)
        return 0;
    return count * 64 - static_cast<size_t>(__builtin_clzll(words[count - 1]));
}

}  // namespace

bool MontgomeryModulus::Init(const uint64_t* modulus, size_t words, Instructions instructions)
{
    WordCount = 0;
    if (!modulus || words == 0 || (modulus[0] & 1) == 0 || modulus[words - 1] == 0)
        return false;
    const uint32_t n = static_cast<uint32_t>(words);
    if (!Modulus.SetWordCount(n) || !RSquared.SetWordCount(n))
        return false;
    std::memcpy(Modulus.GetWords(), modulus, words * sizeof(u64));
    // Newton's iteration doubles the correct low bits of m^-1 each step
    // (m0 itself is right to three bits).
    u64 inverse = modulus[0];
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - modulus[0] * inverse;
    Inverse = 0 - inverse;
    // R^2 = 2^(128 n): one word above 2n zero words.
    BigNumber power;
    if (!power.SetWordCount(2 * n + 1))
        return false;
    power.SetSmall(0);
    power.GetWords()[2 * n] = 1;
    if (!BigWords::Divide(power.GetWords(), 2 * words + 1, modulus, words, nullptr, 0, RSquared.GetWords(),
                          words))
        return false;
    RowsWithAdx = instructions == Instructions::Fastest && HasAdx();
    WordCount = words;
    return true;
}

void MontgomeryModulus::Finish(uint64_t* r, uint64_t top) const
{
    const u64* m = Modulus.GetWords();
    bool atLeast = top != 0;
    if (!atLeast)
    {
        atLeast = true;  // equal to m
        for (size_t i = WordCount; i-- > 0;)
        {
            if (r[i] != m[i])
            {
                atLeast = r[i] > m[i];
                break;
            }
        }
    }
    if (!atLeast)
        return;
    u64 borrow = 0;
    for (size_t i = 0; i < WordCount; ++i)
    {
        const u128 d = static_cast<u128>(r[i]) - m[i] - borrow;
        r[i] = static_cast<u64>(d);
        borrow = static_cast<u64>(d >> 64) & 1;
    }
}

void MontgomeryModulus::Multiply(uint64_t* r, const uint64_t* a, const uint64_t* b, uint64_t* scratch) const
{
    // Column i of a b + q m, where q[i] is chosen to clear column i for i
    // below n; columns n and up are the result. Column i only reads words
    // above i - n of a and b, so r may be either of them.
    const size_t n = WordCount;
    if (RowsWithAdx)
    {
#if defined(__x86_64__)
        // The product row by row, each row's carry into the word no
        // earlier row reached, then the reduction.
        u64* t = scratch + n;
        std::memset(t, 0, 2 * n * sizeof(u64));
        for (size_t i = 0; i < n; ++i)
            t[i + n] = RowMultiplyAddAdx(t + i, b, a[i], n);
        ReduceRows(r, t);
        return;
#endif
    }
    const u64* m = Modulus.GetWords();
    u64* q = scratch;
    ColumnAccumulator c;
    for (size_t i = 0; i < n; ++i)
    {
#pragma GCC unroll 4
        for (size_t j = 0; j < i; ++j)
        {
            c.Add(a[j], b[i - j]);
            c.Add(q[j], m[i - j]);
        }
        c.Add(a[i], b[0]);
        q[i] = c.Low * Inverse;
        c.Add(q[i], m[0]);
        c.Shift();
    }
    for (size_t i = n; i < 2 * n - 1; ++i)
    {
#pragma GCC unroll 4
        for (size_t j = i - n + 1; j < n; ++j)
        {
            c.Add(a[j], b[i - j]);
            c.Add(q[j], m[i - j]);
        }
        r[i - n] = c.Low;
        c.Shift();
    }
    r[n - 1] = c.Low;
    // (a b + q m) / R < 2m for a, b below m.
    Finish(r, c.Middle);
}

void MontgomeryModulus::Square(uint64_t* r, const uint64_t* a, uint64_t* scratch) const
{
    // The 2n-word square first: the cross products a[j] a[i - j], j below
    // i - j, then doubled with the squares of the words added; then its
    // reduction. Separate passes keep few values live.
    const size_t n = WordCount;
    u64* t = scratch + n;
    if (RowsWithAdx)
        CrossProductRows(t, a);
    else
        CrossProductColumns(t, a);
    // The cross products sum to less than a^2 / 2: doubled, the square
    // still fits 2n words.
    u64 shifted = 0;
    uint8_t carry = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const u128 square = static_cast<u128>(a[i]) * a[i];
        const u64 low = (t[2 * i] << 1) | shifted;
        const u64 high = (t[2 * i + 1] << 1) | (t[2 * i] >> 63);
        shifted = t[2 * i + 1] >> 63;
        carry = AddWithCarry(carry, low, static_cast<u64>(square), t[2 * i]);
        carry = AddWithCarry(carry, high, static_cast<u64>(square >> 64), t[2 * i + 1]);
    }
    if (RowsWithAdx)
        ReduceRows(r, t);
    else
        ReduceColumns(r, t, scratch);
}

void MontgomeryModulus::CrossProductColumns(uint64_t* t, const uint64_t* a) const
{
    const size_t n = WordCount;
    ColumnAccumulator c;
    for (size_t i = 0; i < 2 * n - 1; ++i)
    {
#pragma GCC unroll 4
        for (size_t j = i < n ? 0 : i - n + 1; 2 * j < i; ++j)
            c.Add(a[j], a[i - j]);
        t[i] = c.Low;
        c.Shift();
    }
    t[2 * n - 1] = c.Low;
}

void MontgomeryModulus::CrossProductRows(uint64_t* t, const uint64_t* a) const
{
    const size_t n = WordCount;
    std::memset(t, 0, 2 * n * sizeof(u64));
#if defined(__x86_64__)
    // Row i adds a[i] a[i + 1..] from word 2i + 1; its carry lands in word
    // i + n, which no earlier row reached.
    for (size_t i = 0; i + 1 < n; ++i)
        t[i + n] = RowMultiplyAddAdx(t + 2 * i + 1, a + i + 1, a[i], n - 1 - i);
#else
    (void)a;
#endif
}

void MontgomeryModulus::ReduceColumns(uint64_t* r, const uint64_t* t, uint64_t* q) const
{
    const size_t n = WordCount;
    const u64* m = Modulus.GetWords();
    ColumnAccumulator c;
    for (size_t i = 0; i < n; ++i)
    {
        c.Add(t[i]);
#pragma GCC unroll 4
        for (size_t j = 0; j < i; ++j)
            c.Add(q[j], m[i - j]);
        q[i] = c.Low * Inverse;
        c.Add(q[i], m[0]);
        c.Shift();
    }
    for (size_t i = n; i < 2 * n; ++i)
    {
        c.Add(t[i]);
#pragma GCC unroll 4
        for (size_t j = i - n + 1; j < n; ++j)
            c.Add(q[j], m[i - j]);
        r[i - n] = c.Low;
        c.Shift();
    }
    // (t + q m) / R < 2m for t below m^2.
    Finish(r, c.Low);
}

void MontgomeryModulus::ReduceRows(uint64_t* r, uint64_t* t) const
{
    const size_t n = WordCount;
    u64 top = 0;
#if defined(__x86_64__)
    // Row i clears word i; its carry runs into word i + n and the carry out
    // of that into the next row's.
    const u64* m = Modulus.GetWords();
    for (size_t i = 0; i < n; ++i)
    {
        const u64 rowCarry = RowMultiplyAddAdx(t + i, m, t[i] * Inverse, n);
        top = AddWithCarry(static_cast<uint8_t>(top), t[i + n], rowCarry, t[i + n]);
    }
#endif
    std::memcpy(r, t + n, n * sizeof(u64));
    Finish(r, top);
}

bool MontgomeryModulus::Power(uint64_t* r, const uint64_t* base, const uint64_t* exponent,
                              size_t exponentWords) const
{
    const size_t n = WordCount;
    const size_t bits = BitLength(exponent, exponentWords);
    if (bits == 0)
    {
        // 1 mod m: 0 for m = 1.
        std::memset(r, 0, n * sizeof(u64));
        r[0] = 1;
        Finish(r, 0);
        return true;
    }
    PowerScratch scratch((kScratchWords + 2) * n);
    if (!scratch.Data)
        return false;
    u64* q = scratch.Data;
    u64* x = q + kScratchWords * n;
    u64* power = x + n;
    Multiply(power, base, RSquared.GetWords(), q);  // base R
    std::memcpy(x, power, n * sizeof(u64));
    // x stays in Montgomery form until the last step: a product with the
    // plain base there gives the plain result without a conversion.
    bool plain = false;
    for (size_t bit = bits - 1; bit-- > 0;)
    {
        Square(x, x, q);
        if ((exponent[bit / 64] >> (bit % 64)) & 1)
        {
            plain = bit == 0;
            Multiply(x, x, plain ? base : power, q);
        }
    }
    if (!plain)
    {
        // x / R: the product with 1.
        std::memset(power, 0, n * sizeof(u64));
        power[0] = 1;
        Multiply(x, x, power, q);
    }
    std::memcpy(r, x, n * sizeof(u64));
    return true;
}

}  // namespace Brix::Pki
