#pragma once

#include <cstdint>

#include "pki/signature/FixedWords.h"

namespace Brix::Pki
{

/// A column sum of word products for product-scanning multiplication:
/// three words, enough for the 2n products of any column of numbers up to
/// 2^62 words.
struct ColumnAccumulator
{
    uint64_t Low = 0;
    uint64_t Middle = 0;
    uint64_t High = 0;

    /// += a b
    [[gnu::always_inline]] void Add(uint64_t a, uint64_t b)
    {
#if defined(__x86_64__)
        // One multiply and a three-word add with carries: the compiler
        // turns the portable form below into twice the instructions, and
        // this is the inner step of every Montgomery product.
        asm("mulq %[b]\n\t"
            "addq %%rax, %[low]\n\t"
            "adcq %%rdx, %[middle]\n\t"
            "adcq $0, %[high]"
            : [low] "+r"(Low), [middle] "+r"(Middle), [high] "+r"(High), "+a"(a)
            : [b] "rm"(b)
            : "rdx", "cc");
#else
        const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
        const uint64_t lo = static_cast<uint64_t>(p);
        // The high word of a product is at most 2^64 - 2: adding the carry
        // cannot wrap it.
        uint64_t hi = static_cast<uint64_t>(p >> 64);
        Low += lo;
        hi += Low < lo;
        Middle += hi;
        High += Middle < hi;
#endif
    }
    /// += w
    [[gnu::always_inline]] void Add(uint64_t w)
    {
        const uint8_t carry = AddWithCarry(0, Low, w, Low);
        High += AddWithCarry(carry, Middle, 0, Middle);
    }
    /// Drops the finished low word: the next column starts with the carry.
    [[gnu::always_inline]] void Shift()
    {
        Low = Middle;
        Middle = High;
        High = 0;
    }
};

}  // namespace Brix::Pki
