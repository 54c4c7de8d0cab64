#pragma once

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// Unsigned multi-precision integer for public-key verification: a C-heap
/// array of 64-bit words, least significant first, with a word count that its
/// user fixes from the key or curve size. Almost every operation demands equal
/// word counts and reports a mismatch as failure instead of resizing. Nothing
/// throws; no operation is constant-time (only public values pass through).
class BigNumber
{
public:
    BigNumber() = default;
    ~BigNumber();
    BigNumber(const BigNumber&) = delete;
    BigNumber& operator=(const BigNumber&) = delete;
    BigNumber(BigNumber&& other) noexcept : Words(other.Words), WordCount(other.WordCount)
    {
        other.Words = nullptr;
        other.WordCount = 0;
    }

    // Storage and size.
    bool Allocate(uint32_t words);
    bool SetWordCount(uint32_t words);
    bool SetBitCapacity(uint32_t bits);
    bool Resize(uint32_t words, bool keepHigh);
    uint32_t GetWordCount() const { return WordCount; }
    uint64_t* GetWords() { return Words; }
    const uint64_t* GetWords() const { return Words; }
    uint32_t GetByteLength() const { return WordCount * 8; }
    void Wipe();
    void SetSmall(uint32_t value);
    bool Assign(const BigNumber& other);
    void CopyFrom(const BigNumber& other);
    bool FromBytes(const uint8_t* bytes, size_t length);
    /// Writes the value as exactly `length` big-endian bytes; false when it
    /// does not fit.
    bool ToBytes(uint8_t* out, size_t length) const;

    // Tests and comparisons.
    bool IsZero() const;
    bool IsOne() const;
    bool IsNegative() const;
    bool Equals(const BigNumber& other) const;
    int Compare(const BigNumber& other) const;
    uint32_t GetBitLength() const;
    bool TestBit(uint32_t bit) const;

    // Arithmetic. Add and Subtract return the carry or borrow, -1 on a size
    // mismatch.
    int Add(const BigNumber& other);
    int Subtract(const BigNumber& other);
    void Negate();
    bool Multiply(const BigNumber& a, const BigNumber& b);
    bool MultiplyLow(const BigNumber& a, const BigNumber& b);
    bool ShiftRightFrom(const BigNumber& source, uint32_t bits);
    bool KeepLowBits(const BigNumber& source, uint32_t bits);
    static bool DivMod(BigNumber* quotient, BigNumber& remainder, const BigNumber& dividend,
                       const BigNumber& divisor);
    bool Mod(BigNumber& remainder, const BigNumber& value, const BigNumber& divisor);
    bool ModMultiply(const BigNumber& a, const BigNumber& b, const BigNumber& modulus);
    bool ModInverse(const BigNumber& a, const BigNumber& modulus);
    bool ModExp(const BigNumber& base, const BigNumber& exponent, const BigNumber& modulus);

private:
    bool SameSize(const BigNumber& other) const { return WordCount == other.WordCount; }
    void Free();

    uint64_t* Words = nullptr;
    uint32_t WordCount = 0;
};

namespace BigWords
{
/// Schoolbook product of a (an words) and b (bn words) into out (an + bn words).
void Multiply(uint64_t* out, const uint64_t* a, size_t an, const uint64_t* b, size_t bn);
/// Square of a (n words) into out (2n words): cross products once, doubled.
void Square(uint64_t* out, const uint64_t* a, size_t n);
/// Quotient and remainder of u by v; q (qn words, may be null) and r (rn
/// words) are zero-filled first. False for a zero divisor, a remainder that
/// does not fit rn words, a quotient digit outside q, or no memory.
bool Divide(const uint64_t* u, size_t un, const uint64_t* v, size_t vn, uint64_t* q, size_t qn, uint64_t* r,
            size_t rn);
}  // namespace BigWords

}  // namespace Brix::Pki
