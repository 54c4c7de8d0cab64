#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace Brix::Pki
{

/// out = a + b + carry (carry 0 or 1), giving the carry out. On x86-64 the
/// compiler's carry intrinsic, which chains into add/adc without spilling
/// the carries, as the 128-bit form below does.
[[gnu::always_inline]] inline uint8_t AddWithCarry(uint8_t carry, uint64_t a, uint64_t b, uint64_t& out)
{
#if defined(__x86_64__)
    unsigned long long sum;
    carry = _addcarry_u64(carry, a, b, &sum);
    out = sum;
    return carry;
#else
    const unsigned __int128 s = static_cast<unsigned __int128>(a) + b + carry;
    out = static_cast<uint64_t>(s);
    return static_cast<uint8_t>(s >> 64);
#endif
}

/// out = a - b - borrow (borrow 0 or 1), giving the borrow out.
[[gnu::always_inline]] inline uint8_t SubtractWithBorrow(uint8_t borrow, uint64_t a, uint64_t b,
                                                         uint64_t& out)
{
#if defined(__x86_64__)
    unsigned long long difference;
    borrow = _subborrow_u64(borrow, a, b, &difference);
    out = difference;
    return borrow;
#else
    const unsigned __int128 d = static_cast<unsigned __int128>(a) - b - borrow;
    out = static_cast<uint64_t>(d);
    return static_cast<uint8_t>((d >> 64) & 1);
#endif
}

// Word loops over a compile-time count of 64-bit words (least significant
// first), which the compiler unrolls; r may be a or b.

/// r = a + b, giving the carry out.
template <int N>
inline uint64_t AddFixed(uint64_t* r, const uint64_t* a, const uint64_t* b)
{
    uint8_t carry = 0;
#pragma GCC unroll 18
    for (int i = 0; i < N; ++i)
        carry = AddWithCarry(carry, a[i], b[i], r[i]);
    return carry;
}

/// r = a - b, giving the borrow out.
template <int N>
inline uint64_t SubtractFixed(uint64_t* r, const uint64_t* a, const uint64_t* b)
{
    uint8_t borrow = 0;
#pragma GCC unroll 18
    for (int i = 0; i < N; ++i)
        borrow = SubtractWithBorrow(borrow, a[i], b[i], r[i]);
    return borrow;
}

}  // namespace Brix::Pki
