/*
 * Big-number arithmetic on arrays of 64-bit words, least significant word first, up to modular
 * inverse and modular power. The BigWords functions compute on raw arrays whose sizes the caller
 * passes; the BigNumber methods check widths and null pointers around them, and several build
 * their result in a WordBuffer and copy it in last. A number's width is its WordCount, leading
 * zero words included, and many operations demand equal widths, so numbers are sized before use.
 * Modular operations reduce through Divide; ModExp uses MontgomeryModulus for odd moduli with
 * larger exponents.
 */
#include "pki/signature/BigNumber.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "pki/signature/MontgomeryModulus.h"

namespace Brix::Pki
{

using u64 = uint64_t;
using u128 = unsigned __int128;

namespace
{

/// A C-heap word array released on scope exit; `Ok` tells whether it was had.
class WordBuffer
{
public:
    // Asks for at least one word, because calloc may return null for size zero and Ok would take
    // that for a failure. The words start at zero.
    explicit WordBuffer(size_t words)
        : Data(static_cast<u64*>(std::calloc(words == 0 ? 1 : words, sizeof(u64)))), Size(words)
    {
    }
    ~WordBuffer() { std::free(Data); }
    WordBuffer(const WordBuffer&) = delete;
    WordBuffer& operator=(const WordBuffer&) = delete;
    bool Ok() const { return Data != nullptr; }
    u64* Data;
    size_t Size;
};

size_t SignificantWords(const u64* w, size_t n)
{
    while (n > 0 && w[n - 1] == 0)
        --n;
    return n;
}

// The shorter array counts as having zero words on top, so {5} equals {5, 0}.
int CompareWords(const u64* a, size_t an, const u64* b, size_t bn)
{
    size_t n = an > bn ? an : bn;
    for (size_t i = n; i-- > 0;)
    {
        u64 x = i < an ? a[i] : 0;
        u64 y = i < bn ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

u64 AddWords(u64* a, const u64* b, size_t n)
{
    u64 carry = 0;
    for (size_t i = 0; i < n; ++i)
    {
        u128 s = static_cast<u128>(a[i]) + b[i] + carry;
        a[i] = static_cast<u64>(s);
        carry = static_cast<u64>(s >> 64);
    }
    return carry;
}

u64 SubtractWords(u64* a, const u64* b, size_t n)
{
    u64 borrow = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // A negative difference wraps in 128 bits, which sets bit 64: 0 - 1 gives a low word of
        // all ones and a borrow of 1.
        u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
        a[i] = static_cast<u64>(d);
        borrow = static_cast<u64>(d >> 64) & 1;
    }
    return borrow;
}

}  // namespace

namespace BigWords
{

// Schoolbook multiplication into an + bn words. The output is cleared before the operands are
// read, so it must not overlap them.
void Multiply(u64* out, const u64* a, size_t an, const u64* b, size_t bn)
{
    std::memset(out, 0, (an + bn) * sizeof(u64));
    size_t as = SignificantWords(a, an);
    size_t bs = SignificantWords(b, bn);
    for (size_t i = 0; i < as; ++i)
    {
        u64 carry = 0;
        u64 ai = a[i];
#pragma GCC unroll 4
        for (size_t j = 0; j < bs; ++j)
        {
            // Cannot overflow: (2^64 - 1)^2 plus two more words of 2^64 - 1 is exactly 2^128 - 1.
            u128 p = static_cast<u128>(ai) * b[j] + out[i + j] + carry;
            out[i + j] = static_cast<u64>(p);
            carry = static_cast<u64>(p >> 64);
        }
        // Earlier rows end one word lower, so this word is still zero and can be assigned.
        out[i + bs] = carry;
    }
}

// Computes each cross product once and doubles the sum, which saves nearly half of Multiply's word
// products. For a = {3, 2} the cross products give {0, 6, 0, 0}, doubling gives {0, 12, 0, 0}, and
// the squares 9 and 4 complete {9, 12, 4, 0}.
void Square(u64* out, const u64* a, size_t n)
{
    std::memset(out, 0, 2 * n * sizeof(u64));
    size_t s = SignificantWords(a, n);
    // Cross products a[i]*a[j] for i < j, once.
    for (size_t i = 0; i < s; ++i)
    {
        u64 carry = 0;
#pragma GCC unroll 4
        for (size_t j = i + 1; j < s; ++j)
        {
            u128 p = static_cast<u128>(a[i]) * a[j] + out[i + j] + carry;
            out[i + j] = static_cast<u64>(p);
            carry = static_cast<u64>(p >> 64);
        }
        out[i + s] = carry;
    }
    // Double them, then add the squares on the diagonal.
    u64 top = 0;
    for (size_t i = 0; i < 2 * s; ++i)
    {
        u64 w = out[i];
        out[i] = (w << 1) | top;
        top = w >> 63;
    }
    u64 carry = 0;
    for (size_t i = 0; i < s; ++i)
    {
        u128 sq = static_cast<u128>(a[i]) * a[i];
        u128 lo = static_cast<u128>(out[2 * i]) + static_cast<u64>(sq) + carry;
        out[2 * i] = static_cast<u64>(lo);
        u128 hi = static_cast<u128>(out[2 * i + 1]) + static_cast<u64>(sq >> 64) + static_cast<u64>(lo >> 64);
        out[2 * i + 1] = static_cast<u64>(hi);
        carry = static_cast<u64>(hi >> 64);
    }
}

// Writes the quotient to q, which may be null, and the remainder to r. Returns false for a zero
// divisor, when q or r is too short, or when work memory runs out. Both outputs are cleared before
// u and v are read, so they must not overlap the inputs.
bool Divide(const u64* u, size_t un, const u64* v, size_t vn, u64* q, size_t qn, u64* r, size_t rn)
{
    if (q)
        std::memset(q, 0, qn * sizeof(u64));
    std::memset(r, 0, rn * sizeof(u64));
    un = SignificantWords(u, un);
    vn = SignificantWords(v, vn);
    if (vn == 0)
        return false;
    if (un < vn || CompareWords(u, un, v, vn) < 0)
    {
        if (un > rn)
            return false;
        std::memcpy(r, u, un * sizeof(u64));
        return true;
    }
    if (vn > rn)
        return false;
    if (vn == 1)
    {
        u64 rem = 0;
        for (size_t i = un; i-- > 0;)
        {
            // rem is below v[0], so the quotient of this step fits in one word.
            u128 cur = (static_cast<u128>(rem) << 64) | u[i];
            u64 digit = static_cast<u64>(cur / v[0]);
            rem = static_cast<u64>(cur % v[0]);
            if (digit != 0)
            {
                if (!q)
                    continue;
                if (i >= qn)
                    return false;
                q[i] = digit;
            }
        }
        r[0] = rem;
        return true;
    }

    // Knuth's algorithm D: normalise so that the divisor's top bit is set.
    WordBuffer work(un + 1 + vn);
    if (!work.Ok())
        return false;
    u64* nu = work.Data;
    u64* nv = work.Data + un + 1;
    // Shifting both operands by the same amount leaves the quotient unchanged; a divisor whose top
    // word is 1 gives a shift of 63. The tests on shift below avoid a shift by 64 bits, which C++
    // leaves undefined.
    int shift = __builtin_clzll(v[vn - 1]);
    for (size_t i = vn; i-- > 0;)
        nv[i] = (v[i] << shift) | (shift && i > 0 ? v[i - 1] >> (64 - shift) : 0);
    // The dividend gets one extra word for the bits shifted out of its top.
    nu[un] = shift ? u[un - 1] >> (64 - shift) : 0;
    for (size_t i = un; i-- > 0;)
        nu[i] = (u[i] << shift) | (shift && i > 0 ? u[i - 1] >> (64 - shift) : 0);

    const u64 vTop = nv[vn - 1];
    const u64 vNext = nv[vn - 2];
    // One quotient digit per round, highest first: with un = 4 and vn = 2, j runs 2, 1, 0.
    for (size_t j = un - vn + 1; j-- > 0;)
    {
        u128 num = (static_cast<u128>(nu[j + vn]) << 64) | nu[j + vn - 1];
        u128 qhat = num / vTop;
        u128 rhat = num % vTop;
        // The top word alone can give too large an estimate, so the next divisor word corrects it.
        // Once rhat reaches 2^64 the comparison can no longer hold. After the loop qhat fits in
        // one word and is at most one too large.
        while (qhat >> 64 || qhat * vNext > ((rhat << 64) | nu[j + vn - 2]))
        {
            --qhat;
            rhat += vTop;
            if (rhat >> 64)
                break;
        }
        // Multiply back and subtract.
        u64 borrow = 0;
        u64 carry = 0;
        for (size_t i = 0; i < vn; ++i)
        {
            // carry takes the product's high word along and borrow that of the difference, so one
            // pass does both.
            u128 p = static_cast<u128>(static_cast<u64>(qhat)) * nv[i] + carry;
            carry = static_cast<u64>(p >> 64);
            u128 d = static_cast<u128>(nu[i + j]) - static_cast<u64>(p) - borrow;
            nu[i + j] = static_cast<u64>(d);
            borrow = static_cast<u64>(d >> 64) & 1;
        }
        u128 d = static_cast<u128>(nu[j + vn]) - carry - borrow;
        nu[j + vn] = static_cast<u64>(d);
        u64 digit = static_cast<u64>(qhat);
        // A borrow out of the top word means the digit was one too large. Adding the divisor back
        // once repairs the remainder, and the final carry cancels the borrow.
        if (static_cast<u64>(d >> 64) & 1)
        {
            --digit;
            u64 c = 0;
            for (size_t i = 0; i < vn; ++i)
            {
                u128 s = static_cast<u128>(nu[i + j]) + nv[i] + c;
                nu[i + j] = static_cast<u64>(s);
                c = static_cast<u64>(s >> 64);
            }
            nu[j + vn] += c;
        }
        if (digit != 0 && q)
        {
            if (j >= qn)
                return false;
            q[j] = digit;
        }
    }
    // nu holds the remainder times 2^shift, so it is shifted back down.
    for (size_t i = 0; i < vn; ++i)
        r[i] = (nu[i] >> shift) | (shift ? nu[i + 1] << (64 - shift) : 0);
    return true;
}

}  // namespace BigWords

BigNumber::~BigNumber()
{
    Free();
}

void BigNumber::Free()
{
    std::free(Words);
    Words = nullptr;
    WordCount = 0;
}

// The old words go first, so a failed allocation leaves an empty number with WordCount 0. New
// words are uninitialised until the caller fills them.
bool BigNumber::Allocate(uint32_t words)
{
    Free();
    if (words == 0)
        return true;
    Words = static_cast<u64*>(std::malloc(words * sizeof(u64)));
    if (!Words)
        return false;
    WordCount = words;
    return true;
}

// Keeps the value when the width already matches; any other width discards it. Resize is the call
// that carries it over.
bool BigNumber::SetWordCount(uint32_t words)
{
    if (WordCount == words && (Words || words == 0))
        return true;
    return Allocate(words);
}

bool BigNumber::SetBitCapacity(uint32_t bits)
{
    // Rounds up: 2048 bits take 32 words, 2049 take 33.
    return SetWordCount((bits + 63) / 64);
}

// Growing adds zero words on top, whatever keepHigh says. Shrinking from 4 words to 3 keeps
// Words[1] to Words[3] with keepHigh and Words[0] to Words[2] without it.
bool BigNumber::Resize(uint32_t words, bool keepHigh)
{
    if (words == WordCount)
        return true;
    u64* fresh = static_cast<u64*>(std::calloc(words == 0 ? 1 : words, sizeof(u64)));
    if (!fresh)
        return false;
    if (words > WordCount)
    {
        if (WordCount)
            std::memcpy(fresh, Words, WordCount * sizeof(u64));
    }
    else
    {
        uint32_t from = keepHigh ? WordCount - words : 0;
        std::memcpy(fresh, Words + from, words * sizeof(u64));
    }
    std::free(Words);
    Words = fresh;
    WordCount = words;
    return true;
}

void BigNumber::Wipe()
{
    if (Words)
    {
        // Writes through a volatile pointer must be carried out, even when the words are freed
        // right after.
        volatile u64* w = Words;
        for (uint32_t i = 0; i < WordCount; ++i)
            w[i] = 0;
    }
}

// Works within the present width, so a number without words stays empty.
void BigNumber::SetSmall(uint32_t value)
{
    if (!Words)
        return;
    std::memset(Words, 0, WordCount * sizeof(u64));
    Words[0] = value;
}

bool BigNumber::Assign(const BigNumber& other)
{
    if (this == &other)
        return true;
    if (!SetWordCount(other.WordCount))
        return false;
    if (WordCount)
        std::memcpy(Words, other.Words, WordCount * sizeof(u64));
    return true;
}

// Unlike Assign this neither changes the width nor reports anything: if the widths differ, the old
// value stays.
void BigNumber::CopyFrom(const BigNumber& other)
{
    if (Words && other.Words && SameSize(other) && this != &other)
        std::memcpy(Words, other.Words, WordCount * sizeof(u64));
}

// Reads big-endian bytes. A number that is wide enough keeps its width and gets zeros on top;
// otherwise it is reallocated. Of 9 bytes the last 8 fill Words[0], and bytes[0] lands in the low
// byte of Words[1].
bool BigNumber::FromBytes(const uint8_t* bytes, size_t length)
{
    if (!bytes || length == 0)
        return false;
    if (length > static_cast<size_t>(WordCount) * 8 || !Words)
    {
        size_t words = (length + 7) / 8;
        if (words < WordCount)
            words = WordCount;
        if (!Allocate(static_cast<uint32_t>(words)))
            return false;
    }
    std::memset(Words, 0, WordCount * sizeof(u64));
    for (size_t i = 0; i < length; ++i)
    {
        size_t bit = i * 8;  // position counted from the least significant byte
        Words[bit / 64] |= static_cast<u64>(bytes[length - 1 - i]) << (bit % 64);
    }
    return true;
}

// Writes big-endian and pads with zeros in front: 0x0102 with length 4 gives 00 00 01 02. A value
// that needs more than length bytes is refused before anything is written.
bool BigNumber::ToBytes(uint8_t* out, size_t length) const
{
    if ((GetBitLength() + 7) / 8 > length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        size_t bit = i * 8;
        out[length - 1 - i] = bit / 64 < WordCount ? static_cast<uint8_t>(Words[bit / 64] >> (bit % 64)) : 0;
    }
    return true;
}

bool BigNumber::IsZero() const
{
    return !Words || SignificantWords(Words, WordCount) == 0;
}

bool BigNumber::IsOne() const
{
    return Words && Words[0] == 1 && SignificantWords(Words + 1, WordCount - 1) == 0;
}

bool BigNumber::IsNegative() const
{
    // Reads the words as two's complement. A large unsigned value with its top bit set also counts
    // as negative, so this is meaningful only for signed results.
    return Words && WordCount && (Words[WordCount - 1] >> 63) != 0;
}

bool BigNumber::Equals(const BigNumber& other) const
{
    return SameSize(other) && Words && other.Words && std::memcmp(Words, other.Words, WordCount * 8) == 0;
}

int BigNumber::Compare(const BigNumber& other) const
{
    // A number without words gives -1 on either side, so -1 alone does not prove an order.
    if (!Words || !other.Words)
        return -1;
    return CompareWords(Words, WordCount, other.Words, other.WordCount);
}

uint32_t BigNumber::GetBitLength() const
{
    if (!Words)
        return 0;
    size_t n = SignificantWords(Words, WordCount);
    if (n == 0)
        return 0;
    // For {0, 1}, n is 2 and the top word has 63 leading zeros: 128 - 63 = 65 bits. The zero case
    // returned earlier because __builtin_clzll is undefined for 0.
    return static_cast<uint32_t>(n * 64 - __builtin_clzll(Words[n - 1]));
}

bool BigNumber::TestBit(uint32_t bit) const
{
    if (!Words || bit >= WordCount * 64u)
        return false;
    return (Words[bit / 64] >> (bit % 64)) & 1;
}

// Returns the carry, 0 or 1, with the sum wrapped to the width; -1 means unequal widths or no
// words. Subtract reports its borrow the same way, so only a negative result is a failure.
int BigNumber::Add(const BigNumber& other)
{
    if (!SameSize(other) || !Words)
        return -1;
    return static_cast<int>(AddWords(Words, other.Words, WordCount));
}

int BigNumber::Subtract(const BigNumber& other)
{
    if (!SameSize(other) || !Words)
        return -1;
    return static_cast<int>(SubtractWords(Words, other.Words, WordCount));
}

void BigNumber::Negate()
{
    if (!Words)
        return;
    // Two's complement: invert, then add one. {0, 1} becomes 0 with carry 1, then all ones.
    u64 carry = 1;
    for (uint32_t i = 0; i < WordCount; ++i)
    {
        u128 s = static_cast<u128>(~Words[i]) + carry;
        Words[i] = static_cast<u64>(s);
        carry = static_cast<u64>(s >> 64);
    }
}

// The result is as wide as both operands together. It is written straight into Words, so the
// target must not be an operand.
bool BigNumber::Multiply(const BigNumber& a, const BigNumber& b)
{
    if (!a.Words || !b.Words || this == &a || this == &b)
        return false;
    if (!SetWordCount(a.WordCount + b.WordCount))
        return false;
    if (a.Words == b.Words && a.WordCount == b.WordCount)
        BigWords::Square(Words, a.Words, a.WordCount);
    else
        BigWords::Multiply(Words, a.Words, a.WordCount, b.Words, b.WordCount);
    return true;
}

// The product modulo 2^(64n). The low half is also right for two's complement operands, which
// ModInverse needs for its negative coefficients.
bool BigNumber::MultiplyLow(const BigNumber& a, const BigNumber& b)
{
    if (!a.Words || !b.Words || !a.SameSize(b))
        return false;
    uint32_t n = a.WordCount;
    WordBuffer full(2 * static_cast<size_t>(n));
    if (!full.Ok())
        return false;
    BigWords::Multiply(full.Data, a.Words, n, b.Words, n);
    if (!SetWordCount(n))
        return false;
    std::memcpy(Words, full.Data, n * sizeof(u64));
    return true;
}

// Keeps the target's width and fails if a set bit would not fit. For bits = 68 the word shift is 1
// and the bit shift 4, so Words[0] joins source word 1 >> 4 with source word 2 << 60.
bool BigNumber::ShiftRightFrom(const BigNumber& source, uint32_t bits)
{
    if (!source.Words || !Words || this == &source)
        return false;
    uint32_t wordShift = bits / 64;
    uint32_t bitShift = bits % 64;
    std::memset(Words, 0, WordCount * sizeof(u64));
    for (uint32_t i = wordShift; i < source.WordCount; ++i)
    {
        u64 w = source.Words[i] >> bitShift;
        if (bitShift && i + 1 < source.WordCount)
            w |= source.Words[i + 1] << (64 - bitShift);
        uint32_t to = i - wordShift;
        if (to >= WordCount)
        {
            if (w != 0)
                return false;
            continue;
        }
        Words[to] = w;
    }
    return true;
}

bool BigNumber::KeepLowBits(const BigNumber& source, uint32_t bits)
{
    if (!source.Words || !Words)
        return false;
    if (this != &source)
    {
        std::memset(Words, 0, WordCount * sizeof(u64));
        uint32_t n = source.WordCount < WordCount ? source.WordCount : WordCount;
        std::memcpy(Words, source.Words, n * sizeof(u64));
    }
    // For bits = 70, word 0 stays, word 1 is masked with 2^6 - 1 and higher words become zero. The
    // mask is reached only when the limit falls inside a word, so bits % 64 is not 0 there.
    for (uint32_t i = 0; i < WordCount; ++i)
    {
        if (i * 64u >= bits)
            Words[i] = 0;
        else if ((i + 1) * 64u > bits)
            Words[i] &= (u64(1) << (bits % 64)) - 1;
    }
    return true;
}

bool BigNumber::DivMod(BigNumber* quotient, BigNumber& remainder, const BigNumber& dividend,
                       const BigNumber& divisor)
{
    if (!dividend.Words || !divisor.Words)
        return false;
    uint32_t n = divisor.WordCount;
    if (dividend.WordCount > 2 * n)
        return false;
    WordBuffer r(n);
    WordBuffer q(n);
    if (!r.Ok() || !q.Ok())
        return false;
    // The quotient gets only n words. With n = 1, dividing 2^64 by 1 fails when a quotient is
    // wanted, but succeeds for the remainder alone.
    if (!BigWords::Divide(dividend.Words, dividend.WordCount, divisor.Words, n, quotient ? q.Data : nullptr,
                          n, r.Data, n))
        return false;
    if (quotient)
    {
        if (!quotient->SetWordCount(n))
            return false;
        std::memcpy(quotient->Words, q.Data, n * sizeof(u64));
    }
    if (!remainder.SetWordCount(n))
        return false;
    std::memcpy(remainder.Words, r.Data, n * sizeof(u64));
    return true;
}

// The object itself receives the quotient: 17 by 5 leaves 3 here and 2 in remainder.
bool BigNumber::Mod(BigNumber& remainder, const BigNumber& value, const BigNumber& divisor)
{
    if (!value.SameSize(divisor) || !value.Words || !divisor.Words)
        return false;
    uint32_t n = divisor.WordCount;
    WordBuffer r(n);
    WordBuffer q(n);
    if (!r.Ok() || !q.Ok())
        return false;
    if (!BigWords::Divide(value.Words, n, divisor.Words, n, q.Data, n, r.Data, n))
        return false;
    if (!SetWordCount(n) || !remainder.SetWordCount(n))
        return false;
    std::memcpy(Words, q.Data, n * sizeof(u64));
    std::memcpy(remainder.Words, r.Data, n * sizeof(u64));
    return true;
}

bool BigNumber::ModMultiply(const BigNumber& a, const BigNumber& b, const BigNumber& modulus)
{
    if (!a.SameSize(b) || !a.SameSize(modulus) || !a.Words || !b.Words || !modulus.Words)
        return false;
    uint32_t n = modulus.WordCount;
    WordBuffer product(2 * static_cast<size_t>(n));
    WordBuffer r(n);
    if (!product.Ok() || !r.Ok())
        return false;
    if (a.Words == b.Words)
        BigWords::Square(product.Data, a.Words, n);
    else
        BigWords::Multiply(product.Data, a.Words, n, b.Words, n);
    if (!BigWords::Divide(product.Data, 2 * n, modulus.Words, n, nullptr, 0, r.Data, n))
        return false;
    if (!SetWordCount(n))
        return false;
    // Copied in last, so the target may also be an operand or the modulus.
    std::memcpy(Words, r.Data, n * sizeof(u64));
    return true;
}

// Example with a = 3 and modulus 7: the quotients 2 and 3 take t0 through 1 to -2 while r0 goes 7,
// 3, 1. Adding 7 gives 5, and 3 * 5 = 15 is 1 modulo 7.
bool BigNumber::ModInverse(const BigNumber& a, const BigNumber& modulus)
{
    if (!a.SameSize(modulus) || !a.Words || !modulus.Words || modulus.IsZero())
        return false;
    uint32_t n = modulus.WordCount;
    // Extended Euclid: r0 = m, r1 = a; t0 = 0, t1 = 1; coefficients kept
    // modulo 2^(64n) in two's complement.
    BigNumber r0, r1, t0, t1, q, rem, qt;
    if (!r0.Assign(modulus) || !r1.Assign(a) || !t0.SetWordCount(n) || !t1.SetWordCount(n) ||
        !q.SetWordCount(n) || !rem.SetWordCount(n))
        return false;
    t0.SetSmall(0);
    t1.SetSmall(1);
    if (r1.Compare(modulus) >= 0)
    {
        if (!q.Mod(rem, r1, modulus) || !r1.Assign(rem))
            return false;
    }
    while (!r1.IsZero())
    {
        if (!q.Mod(rem, r0, r1))
            return false;
        if (!qt.MultiplyLow(q, t1))
            return false;
        // (t0, t1) = (t1, t0 - q * t1); (r0, r1) = (r1, rem)
        if (t0.Subtract(qt) < 0)
            return false;
        // Swapping only the pointers is enough because these numbers all have width n. r1 then
        // holds the old r0, which the copy of rem overwrites.
        std::swap(t0.Words, t1.Words);
        std::swap(r0.Words, r1.Words);
        std::memcpy(r1.Words, rem.Words, n * sizeof(u64));
    }
    // r0 is now the greatest common divisor; an inverse exists only when it is 1.
    if (!r0.IsOne())
        return false;
    // The carry out of this addition is expected and dropped; only -1 is an error.
    if (t0.IsNegative() && t0.Add(modulus) < 0)
        return false;
    return Assign(t0);
}

bool BigNumber::ModExp(const BigNumber& base, const BigNumber& exponent, const BigNumber& modulus)
{
    // The target is set to 1 before the operands are read, so it must be none of them.
    if (!base.SameSize(exponent) || !base.SameSize(modulus) || !base.Words || !exponent.Words ||
        !modulus.Words || this == &base || this == &exponent || this == &modulus)
        return false;
    uint32_t n = modulus.WordCount;
    size_t mn = SignificantWords(modulus.Words, n);
    if (mn == 0)
        return false;
    if (!SetWordCount(n))
        return false;
    SetSmall(1);
    uint32_t bits = exponent.GetBitLength();
    if (modulus.IsOne())
        SetSmall(0);
    // Exponent 0 gives 1, and modulus 1 gives 0 for every exponent.
    if (bits == 0 || modulus.IsOne())
        return true;

    // Montgomery reduction needs an odd modulus, so even ones take the plain path. Short exponents
    // take it too: 257 does, 65537 does not.
    bool smallExponent = SignificantWords(exponent.Words, n) == 1 && exponent.Words[0] <= 257;
    bool odd = (modulus.Words[0] & 1) != 0;
    if (!odd || smallExponent)
    {
        BigNumber power, product;
        if (!power.SetWordCount(n) || !product.SetWordCount(n))
            return false;
        // Bring the base below the modulus first.
        if (!product.Mod(power, base, modulus))
            return false;
        // Square and multiply from the lowest bit, with power holding base^(2^i). For exponent 3
        // the result becomes base, power is squared once, and the second round gives base^3. The
        // last squaring is skipped because nothing would use it.
        for (uint32_t i = 0; i < bits; ++i)
        {
            if (exponent.TestBit(i))
            {
                if (!product.ModMultiply(*this, power, modulus) || !Assign(product))
                    return false;
            }
            if (i + 1 < bits)
            {
                if (!product.ModMultiply(power, power, modulus) || !power.Assign(product))
                    return false;
            }
        }
        return true;
    }

    // Montgomery arithmetic over the significant words of m, on the base
    // reduced below m.
    MontgomeryModulus montgomery;
    WordBuffer work(2 * mn);
    if (!work.Ok() || !montgomery.Init(modulus.Words, mn))
        return false;
    u64* reduced = work.Data;
    u64* result = reduced + mn;
    if (!BigWords::Divide(base.Words, n, modulus.Words, mn, nullptr, 0, reduced, mn) ||
        !montgomery.Power(result, reduced, exponent.Words, n))
        return false;
    // The result has only mn words; the words above them must be zero to keep width n.
    std::memset(Words, 0, n * sizeof(u64));
    std::memcpy(Words, result, mn * sizeof(u64));
    return true;
}

}  // namespace Brix::Pki
