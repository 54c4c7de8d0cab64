#pragma once

#include <cstdint>

namespace Brix::Pki::P256Montgomery
{

// Montgomery products modulo the P-256 prime p = 2^256 - 2^224 + 2^192 +
// 2^96 - 1 with R = 2^256, on four words held in scalar locals so that the
// compiler keeps them in registers. -p^-1 = 1 mod 2^64, so each reduction
// row's factor is the word it clears, and p's words (2^64 - 1, 2^32 - 1, 0,
// 2^64 - 2^32 + 1) turn the row into shifts and one product.

using u128 = unsigned __int128;

constexpr uint64_t kP0 = ~uint64_t{0};
constexpr uint64_t kP1 = 0xffffffff;
constexpr uint64_t kP3 = 0xffffffff00000001;

/// t += a b + carry, giving the high word.
[[gnu::always_inline]] inline uint64_t MulAdd(uint64_t& t, uint64_t a, uint64_t b, uint64_t carry)
{
    const u128 p = static_cast<u128>(a) * b + t + carry;
    t = static_cast<uint64_t>(p);
    return static_cast<uint64_t>(p >> 64);
}

/// One row of the 4 x 4 product: t0..t3 += (a0..a3) b, giving the word above.
[[gnu::always_inline]] inline uint64_t ProductRow(uint64_t b, uint64_t a0, uint64_t a1, uint64_t a2,
                                                  uint64_t a3, uint64_t& t0, uint64_t& t1, uint64_t& t2,
                                                  uint64_t& t3)
{
    uint64_t c = MulAdd(t0, a0, b, 0);
    c = MulAdd(t1, a1, b, c);
    c = MulAdd(t2, a2, b, c);
    return MulAdd(t3, a3, b, c);
}

/// t += carry, giving the carry out.
[[gnu::always_inline]] inline uint64_t AddCarry(uint64_t& t, uint64_t carry)
{
    const u128 s = static_cast<u128>(t) + carry;
    t = static_cast<uint64_t>(s);
    return static_cast<uint64_t>(s >> 64);
}

/// One reduction row with q = the cleared word: t1..t4 += q p / 2^64, with
/// the carry of the previous row's top word in and out of `top`.
[[gnu::always_inline]] inline void Row(uint64_t q, uint64_t& t1, uint64_t& t2, uint64_t& t3, uint64_t& t4,
                                       uint64_t& top)
{
    // t0 + q (2^64 - 1) = q 2^64 carries q; t1 + q (2^32 - 1) + q = t1 + q 2^32.
    u128 s = static_cast<u128>(t1) + (q << 32);
    t1 = static_cast<uint64_t>(s);
    s = static_cast<u128>(t2) + (q >> 32) + static_cast<uint64_t>(s >> 64);
    t2 = static_cast<uint64_t>(s);
    s = static_cast<u128>(q) * kP3 + t3 + static_cast<uint64_t>(s >> 64);
    t3 = static_cast<uint64_t>(s);
    s = static_cast<u128>(t4) + static_cast<uint64_t>(s >> 64) + top;
    t4 = static_cast<uint64_t>(s);
    top = static_cast<uint64_t>(s >> 64);
}

/// r = t / R mod p for the eight words of a product below R p.
[[gnu::always_inline]] inline void Reduce(uint64_t* r, uint64_t t0, uint64_t t1, uint64_t t2, uint64_t t3,
                                          uint64_t t4, uint64_t t5, uint64_t t6, uint64_t t7)
{
    uint64_t top = 0;
    Row(t0, t1, t2, t3, t4, top);
    Row(t1, t2, t3, t4, t5, top);
    Row(t2, t3, t4, t5, t6, top);
    Row(t3, t4, t5, t6, t7, top);
    // (top, t4..t7) < 2p: subtract p once when it is not below p.
    u128 d = static_cast<u128>(t4) - kP0;
    const uint64_t r0 = static_cast<uint64_t>(d);
    d = static_cast<u128>(t5) - kP1 - (static_cast<uint64_t>(d >> 64) & 1);
    const uint64_t r1 = static_cast<uint64_t>(d);
    d = static_cast<u128>(t6) - (static_cast<uint64_t>(d >> 64) & 1);
    const uint64_t r2 = static_cast<uint64_t>(d);
    d = static_cast<u128>(t7) - kP3 - (static_cast<uint64_t>(d >> 64) & 1);
    const uint64_t r3 = static_cast<uint64_t>(d);
    const uint64_t borrow = static_cast<uint64_t>(d >> 64) & 1;
    const uint64_t keep = 0 - (borrow & (top ^ 1));  // below p: keep t
    r[0] = (t4 & keep) | (r0 & ~keep);
    r[1] = (t5 & keep) | (r1 & ~keep);
    r[2] = (t6 & keep) | (r2 & ~keep);
    r[3] = (t7 & keep) | (r3 & ~keep);
}

/// r = a b / R mod p; b below p, a below R.
inline void Multiply(uint64_t* r, const uint64_t* a, const uint64_t* b)
{
    const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    uint64_t t4 = ProductRow(b[0], a0, a1, a2, a3, t0, t1, t2, t3);
    uint64_t t5 = ProductRow(b[1], a0, a1, a2, a3, t1, t2, t3, t4);
    uint64_t t6 = ProductRow(b[2], a0, a1, a2, a3, t2, t3, t4, t5);
    const uint64_t t7 = ProductRow(b[3], a0, a1, a2, a3, t3, t4, t5, t6);
    Reduce(r, t0, t1, t2, t3, t4, t5, t6, t7);
}

/// r = a^2 / R mod p for a below p: the cross products once, doubled, and
/// the squares of the words.
inline void Square(uint64_t* r, const uint64_t* a)
{
    const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    uint64_t t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0;
    uint64_t c = MulAdd(t1, a0, a1, 0);
    c = MulAdd(t2, a0, a2, c);
    t4 = MulAdd(t3, a0, a3, c);
    c = MulAdd(t3, a1, a2, 0);
    t5 = MulAdd(t4, a1, a3, c);
    t6 = MulAdd(t5, a2, a3, 0);
    const uint64_t t7 = t6 >> 63;
    t6 = (t6 << 1) | (t5 >> 63);
    t5 = (t5 << 1) | (t4 >> 63);
    t4 = (t4 << 1) | (t3 >> 63);
    t3 = (t3 << 1) | (t2 >> 63);
    t2 = (t2 << 1) | (t1 >> 63);
    t1 <<= 1;
    uint64_t t0 = 0;
    c = MulAdd(t0, a0, a0, 0);
    c = AddCarry(t1, c);
    c = MulAdd(t2, a1, a1, c);
    c = AddCarry(t3, c);
    c = MulAdd(t4, a2, a2, c);
    c = AddCarry(t5, c);
    c = MulAdd(t6, a3, a3, c);
    Reduce(r, t0, t1, t2, t3, t4, t5, t6, t7 + c);
}

}  // namespace Brix::Pki::P256Montgomery
