#pragma once

#include <cstdint>

#include "pki/signature/ColumnAccumulator.h"

namespace Brix::Pki::P256Montgomery
{

// Montgomery products modulo the P-256 prime p = 2^256 - 2^224 + 2^192 +
// 2^96 - 1 with R = 2^256: the product column by column, then its
// reduction on eight words held in scalar locals so that the compiler
// keeps them in registers. -p^-1 = 1 mod 2^64, so each reduction
// row's factor is the word it clears, and p's words (2^64 - 1, 2^32 - 1, 0,
// 2^64 - 2^32 + 1) turn the row into shifts and one product.

using u128 = unsigned __int128;

constexpr uint64_t kP0 = ~uint64_t{0};
constexpr uint64_t kP1 = 0xffffffff;
constexpr uint64_t kP3 = 0xffffffff00000001;

/// One reduction row with q = the cleared word: t1..t4 += q p / 2^64, with
/// the carry of the previous row's top word in and out of `top`.
[[gnu::always_inline]] inline void Row(uint64_t q, uint64_t& t1, uint64_t& t2, uint64_t& t3, uint64_t& t4,
                                       uint64_t& top)
{
    // t0 + q (2^64 - 1) = q 2^64 carries q; t1 + q (2^32 - 1) + q = t1 + q 2^32.
    const u128 product = static_cast<u128>(q) * kP3;
    uint8_t carry = AddWithCarry(0, t1, q << 32, t1);
    carry = AddWithCarry(carry, t2, q >> 32, t2);
    carry = AddWithCarry(carry, t3, static_cast<uint64_t>(product), t3);
    carry = AddWithCarry(carry, t4, static_cast<uint64_t>(product >> 64), t4);
    // The row and the previous top carry sum to below 2^65 in word 4: at
    // most one of the two adds carries.
    top = carry | AddWithCarry(0, t4, top, t4);
}
[[gnu::always_inline]] inline void Reduce(uint64_t* r, uint64_t t0, uint64_t t1, uint64_t t2, uint64_t t3,
                                          uint64_t t4, uint64_t t5, uint64_t t6, uint64_t t7)
{
    uint64_t top = 0;
    Row(t0, t1, t2, t3, t4, top);
    Row(t1, t2, t3, t4, t5, top);
    Row(t2, t3, t4, t5, t6, top);
    Row(t3, t4, t5, t6, t7, top);
    // (top, t4..t7) < 2p: subtract p once when it is not below p.
    uint64_t r0, r1, r2, r3;
    uint8_t borrow = SubtractWithBorrow(0, t4, kP0, r0);
    borrow = SubtractWithBorrow(borrow, t5, kP1, r1);
    borrow = SubtractWithBorrow(borrow, t6, 0, r2);
    borrow = SubtractWithBorrow(borrow, t7, kP3, r3);
    const uint64_t keep = 0 - (borrow & (top ^ 1));  // below p: keep t
    r[0] = (t4 & keep) | (r0 & ~keep);
    r[1] = (t5 & keep) | (r1 & ~keep);
    r[2] = (t6 & keep) | (r2 & ~keep);
    r[3] = (t7 & keep) | (r3 & ~keep);
}

/// r = a b / R mod p; b below p, a below R. The product column by column.
inline void Multiply(uint64_t* r, const uint64_t* a, const uint64_t* b)
{
    uint64_t t[8];
    ColumnAccumulator c;
#pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
    {
#pragma GCC unroll 4
        for (int j = i < 4 ? 0 : i - 3; j <= (i < 4 ? i : 3); ++j)
            c.Add(a[j], b[i - j]);
        t[i] = c.Low;
        c.Shift();
    }
    t[7] = c.Low;
    Reduce(r, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
}

/// r = a^2 / R mod p for a below p: the cross products once, doubled, and
/// the squares of the words.
inline void Square(uint64_t* r, const uint64_t* a)
{
    uint64_t t[8];
    t[0] = 0;
    ColumnAccumulator c;
#pragma GCC unroll 5
    for (int i = 1; i < 6; ++i)
    {
#pragma GCC unroll 2
        for (int j = i < 4 ? 0 : i - 3; 2 * j < i; ++j)
            c.Add(a[j], a[i - j]);
        t[i] = c.Low;
        c.Shift();
    }
    t[6] = c.Low;
    t[7] = c.Middle;
    // Doubled: the cross products sum to less than a^2 / 2.
#pragma GCC unroll 7
    for (int i = 7; i > 0; --i)
        t[i] = (t[i] << 1) | (t[i - 1] >> 63);
    uint8_t carry = 0;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i)
    {
        const u128 square = static_cast<u128>(a[i]) * a[i];
        carry = AddWithCarry(carry, t[2 * i], static_cast<uint64_t>(square), t[2 * i]);
        carry = AddWithCarry(carry, t[2 * i + 1], static_cast<uint64_t>(square >> 64), t[2 * i + 1]);
    }
    Reduce(r, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
}

}  // namespace Brix::Pki::P256Montgomery
