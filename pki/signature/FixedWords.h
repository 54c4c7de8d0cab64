#pragma once

#include <cstdint>

namespace Brix::Pki
{

// Word loops over a compile-time count of 64-bit words (least significant
// first), which the compiler unrolls; r may be a or b.

/// r = a + b, giving the carry out.
template <int N>
inline uint64_t AddFixed(uint64_t* r, const uint64_t* a, const uint64_t* b)
{
    using u128 = unsigned __int128;
    uint64_t carry = 0;
#pragma GCC unroll 18
    for (int i = 0; i < N; ++i)
    {
        u128 s = static_cast<u128>(a[i]) + b[i] + carry;
        r[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return carry;
}

/// r = a - b, giving the borrow out.
template <int N>
inline uint64_t SubtractFixed(uint64_t* r, const uint64_t* a, const uint64_t* b)
{
    using u128 = unsigned __int128;
    uint64_t borrow = 0;
#pragma GCC unroll 18
    for (int i = 0; i < N; ++i)
    {
        u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
        r[i] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return borrow;
}

}  // namespace Brix::Pki
