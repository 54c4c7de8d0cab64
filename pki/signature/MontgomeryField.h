#pragma once

#include <array>
#include <cstdint>

#include "pki/signature/FixedWords.h"
#include "pki/signature/P256Montgomery.h"

namespace Brix::Pki
{

/// Arithmetic modulo an odd modulus of N 64-bit words (least significant
/// first) with fixed-size limbs and Montgomery multiplication, R = 2^(64 N).
/// Residues are kept below the modulus. Filled once by Init, then only read,
/// so one object serves any number of threads. Variable time: only public
/// values pass through. A special form fixes the modulus: the P-256 prime
/// takes the products of P256Montgomery; for the P-521 prime 2^521 - 1,
/// -m^-1 = 1 mod 2^64 and each reduction row adds the cleared word q at bit
/// 521 above it instead of multiplying q by the modulus.
enum class MontgomeryForm
{
    Generic,
    P256,
    P521,
};

template <int N, MontgomeryForm Form = MontgomeryForm::Generic>
class MontgomeryField
{
public:
    using Element = std::array<uint64_t, N>;

    /// Takes the modulus (odd, top word not zero) and derives -m^-1 mod 2^64,
    /// R mod m and R^2 mod m; false for an even modulus or, with a special
    /// form, any other than its prime.
    bool Init(const Element& modulus)
    {
        M = modulus;
        if ((M[0] & 1) == 0 || M[N - 1] == 0)
            return false;
        if (Form == MontgomeryForm::P256 && (N != 4 || M[0] != ~uint64_t{0} || M[1] != 0xffffffff ||
                                             M[2] != 0 || M[N - 1] != 0xffffffff00000001))
            return false;
        if constexpr (Form == MontgomeryForm::P521)
        {
            if (N != 9 || M[N - 1] != 0x1ff)
                return false;
            for (int i = 0; i < N - 1; ++i)
            {
                if (M[i] != ~uint64_t{0})
                    return false;
            }
        }
        // Newton's iteration doubles the correct low bits of m^-1 each step.
        uint64_t inverse = 1;
        for (int i = 0; i < 6; ++i)
            inverse *= 2 - M[0] * inverse;
        M0Inv = 0 - inverse;
        // R mod m and R^2 mod m by doubling 1 modulo m.
        Element x{};
        x[0] = 1;
        for (int i = 0; i < 64 * N; ++i)
            Add(x, x, x);
        One = x;
        for (int i = 0; i < 64 * N; ++i)
            Add(x, x, x);
        R2 = x;
        return true;
    }

    const Element& Modulus() const { return M; }
    /// 1 in Montgomery form.
    const Element& MontgomeryOne() const { return One; }

    /// r = a b / R mod m. b must be below m; a may be any value below R, so
    /// that Mul(r, a, ToMontgomery(b)) is the plain product a b mod m.
    void Mul(Element& r, const Element& a, const Element& b) const
    {
        if constexpr (Form == MontgomeryForm::P256)
        {
            P256Montgomery::Multiply(r.data(), a.data(), b.data());
        }
        else
        {
            uint64_t t[2 * N];
            Product(t, a, b);
            Reduce(r, t);
        }
    }
    /// r = a^2 / R mod m for a below m.
    void Sqr(Element& r, const Element& a) const
    {
        if constexpr (Form == MontgomeryForm::P256)
        {
            P256Montgomery::Square(r.data(), a.data());
        }
        else
        {
            uint64_t t[2 * N];
            Square(t, a);
            Reduce(r, t);
        }
    }

    void Add(Element& r, const Element& a, const Element& b) const
    {
        Element sum;
        const uint64_t carry = AddWords(sum, a, b);
        Element reduced;
        const uint64_t borrow = SubtractWords(reduced, sum, M);
        // The sum is at least m when it carried out or subtracting m did not
        // borrow.
        Select(r, carry | (borrow ^ 1), reduced, sum);
    }
    void Sub(Element& r, const Element& a, const Element& b) const
    {
        Element difference;
        const uint64_t mask = 0 - SubtractWords(difference, a, b);
        // Adds m back when the difference borrowed.
        uint8_t carry = 0;
#pragma GCC unroll 9
        for (int i = 0; i < N; ++i)
            carry = AddWithCarry(carry, difference[i], M[i] & mask, r[i]);
    }
    void Negate(Element& r, const Element& a) const
    {
        Sub(r, Element{}, a);
    }

    void ToMontgomery(Element& r, const Element& a) const
    {
        Mul(r, a, R2);
    }
    void FromMontgomery(Element& r, const Element& a) const
    {
        Element one{};
        one[0] = 1;
        Mul(r, a, one);
    }

    /// r = a^(m-2) in Montgomery form, the inverse of a for a prime modulus
    /// (0 for 0), by a fixed window of four bits.
    void Invert(Element& r, const Element& a) const
    {
        Element exponent;
        Element two{};
        two[0] = 2;
        SubtractWords(exponent, M, two);
        Element powers[16];
        powers[0] = One;
        powers[1] = a;
        for (int i = 2; i < 16; ++i)
            Mul(powers[i], powers[i - 1], a);
        Element x = One;
        bool started = false;
        for (int nibble = 16 * N - 1; nibble >= 0; --nibble)
        {
            if (started)
            {
                for (int i = 0; i < 4; ++i)
                    Sqr(x, x);
            }
            const unsigned digit = static_cast<unsigned>(exponent[nibble / 16] >> (4 * (nibble % 16))) & 15;
            if (digit != 0)
            {
                Mul(x, x, powers[digit]);
                started = true;
            }
        }
        r = x;
    }

    /// r = a^-1 mod m for a plain a, plain too, by the binary extended
    /// Euclidean algorithm: variable time, for public values, and much
    /// faster than the exponentiation of Invert. False for a = 0, a not
    /// below m or no inverse.
    bool InvertVariableTime(Element& r, const Element& a) const
    {
        if (IsZero(a) || !Less(a, M))
            return false;
        // Invariants: x1 a = u and x2 a = v (mod m), u and v odd once the
        // loop has halved them, x1 and x2 below m.
        Element u = a, v = M, x1{}, x2{};
        x1[0] = 1;
        for (;;)
        {
            while ((u[0] & 1) == 0)
            {
                ShiftRight(u, 0);
                Halve(x1);
            }
            while ((v[0] & 1) == 0)
            {
                ShiftRight(v, 0);
                Halve(x2);
            }
            if (IsOne(u))
            {
                r = x1;
                return true;
            }
            if (IsOne(v))
            {
                r = x2;
                return true;
            }
            if (Less(u, v))
            {
                SubtractWords(v, v, u);
                Sub(x2, x2, x1);
            }
            else
            {
                SubtractWords(u, u, v);
                Sub(x1, x1, x2);
            }
            // Equal odd values leave a zero: the gcd is not 1.
            if (IsZero(u) || IsZero(v))
                return false;
        }
    }

    static bool IsZero(const Element& a)
    {
        uint64_t any = 0;
        for (int i = 0; i < N; ++i)
            any |= a[i];
        return any == 0;
    }
    /// a < b as unsigned numbers.
    static bool Less(const Element& a, const Element& b)
    {
        Element ignored;
        return SubtractWords(ignored, a, b) != 0;
    }
    static uint64_t AddWords(Element& r, const Element& a, const Element& b)
    {
        return AddFixed<N>(r.data(), a.data(), b.data());
    }
    static uint64_t SubtractWords(Element& r, const Element& a, const Element& b)
    {
        return SubtractFixed<N>(r.data(), a.data(), b.data());
    }

private:
    using u128 = unsigned __int128;

    /// r = take ? x : y, without a branch on take (0 or 1).
    [[gnu::always_inline]] static void Select(Element& r, uint64_t take, const Element& x, const Element& y)
    {
        const uint64_t mask = 0 - take;
#pragma GCC unroll 9
        for (int i = 0; i < N; ++i)
            r[i] = (x[i] & mask) | (y[i] & ~mask);
    }

    static bool IsOne(const Element& a)
    {
        uint64_t high = 0;
        for (int i = 1; i < N; ++i)
            high |= a[i];
        return a[0] == 1 && high == 0;
    }
    /// a = (a + top 2^(64 N)) / 2 for even a.
    static void ShiftRight(Element& a, uint64_t top)
    {
#pragma GCC unroll 9
        for (int i = 0; i < N - 1; ++i)
            a[i] = (a[i] >> 1) | (a[i + 1] << 63);
        a[N - 1] = (a[N - 1] >> 1) | (top << 63);
    }
    /// x = x / 2 mod m for x below m: an odd x gets m added first, the
    /// carry of which becomes the top bit.
    void Halve(Element& x) const
    {
        uint64_t carry = 0;
        if (x[0] & 1)
            carry = AddWords(x, x, M);
        ShiftRight(x, carry);
    }

    /// The 2N-word product a b.
    [[gnu::always_inline]] static void Product(uint64_t* t, const Element& a, const Element& b)
    {
#pragma GCC unroll 9
        for (int i = 0; i < N; ++i)
        {
            uint64_t carry = 0;
#pragma GCC unroll 9
            for (int j = 0; j < N; ++j)
            {
                u128 p = static_cast<u128>(a[j]) * b[i] + (i == 0 ? 0 : t[i + j]) + carry;
                t[i + j] = static_cast<uint64_t>(p);
                carry = static_cast<uint64_t>(p >> 64);
            }
            t[i + N] = carry;
        }
    }

    /// The 2N-word square of a: the cross products once, doubled, then the
    /// squares of the words.
    [[gnu::always_inline]] static void Square(uint64_t* t, const Element& a)
    {
#pragma GCC unroll 18
        for (int i = 0; i < 2 * N; ++i)
            t[i] = 0;
#pragma GCC unroll 9
        for (int i = 0; i < N - 1; ++i)
        {
            uint64_t carry = 0;
#pragma GCC unroll 9
            for (int j = i + 1; j < N; ++j)
            {
                u128 p = static_cast<u128>(a[i]) * a[j] + t[i + j] + carry;
                t[i + j] = static_cast<uint64_t>(p);
                carry = static_cast<uint64_t>(p >> 64);
            }
            t[i + N] = carry;
        }
        uint64_t high = 0;
#pragma GCC unroll 18
        for (int i = 0; i < 2 * N; ++i)
        {
            const uint64_t w = t[i];
            t[i] = (w << 1) | high;
            high = w >> 63;
        }
        uint64_t carry = 0;
#pragma GCC unroll 9
        for (int i = 0; i < N; ++i)
        {
            const u128 p = static_cast<u128>(a[i]) * a[i];
            u128 s = static_cast<u128>(t[2 * i]) + static_cast<uint64_t>(p) + carry;
            t[2 * i] = static_cast<uint64_t>(s);
            s = static_cast<u128>(t[2 * i + 1]) + static_cast<uint64_t>(p >> 64) +
                static_cast<uint64_t>(s >> 64);
            t[2 * i + 1] = static_cast<uint64_t>(s);
            carry = static_cast<uint64_t>(s >> 64);
        }
    }

    /// r = t / R mod m for a 2N-word t below R m, one word of t cleared per
    /// row.
    [[gnu::always_inline]] void Reduce(Element& r, uint64_t* t) const
    {
        // Carry out of the top word of the previous row.
        uint64_t top = 0;
#pragma GCC unroll 9
        for (int i = 0; i < N; ++i)
        {
            uint64_t carry;
            if constexpr (Form == MontgomeryForm::P521)
            {
                // t[i] - q = 0; q 2^521 lands at bit 9 of word i + 8.
                const uint64_t q = t[i];
                const u128 s = static_cast<u128>(t[i + N - 1]) + (q << 9);
                t[i + N - 1] = static_cast<uint64_t>(s);
                carry = (q >> 55) + static_cast<uint64_t>(s >> 64);
            }
            else
            {
                const uint64_t q = t[i] * M0Inv;
                u128 p = static_cast<u128>(q) * M[0] + t[i];
                carry = static_cast<uint64_t>(p >> 64);
#pragma GCC unroll 9
                for (int j = 1; j < N; ++j)
                {
                    p = static_cast<u128>(q) * M[j] + t[i + j] + carry;
                    t[i + j] = static_cast<uint64_t>(p);
                    carry = static_cast<uint64_t>(p >> 64);
                }
            }
            const u128 s = static_cast<u128>(t[i + N]) + carry + top;
            t[i + N] = static_cast<uint64_t>(s);
            top = static_cast<uint64_t>(s >> 64);
        }
        // The value (top, t[N..2N-1]) is below 2m: one subtraction at most.
        Element value;
#pragma GCC unroll 9
        for (int i = 0; i < N; ++i)
            value[i] = t[N + i];
        Element reduced;
        const uint64_t borrow = SubtractWords(reduced, value, M);
        Select(r, top | (borrow ^ 1), reduced, value);
    }

    Element M{};
    Element One{};
    Element R2{};
    uint64_t M0Inv = 0;
};

}  // namespace Brix::Pki
