#pragma once

#include <cstddef>
#include <cstdint>

#include "pki/signature/BigNumber.h"

namespace Brix::Pki
{

/// An odd modulus of any word count with what Montgomery arithmetic needs:
/// -m^-1 mod 2^64 and R^2 mod m for R = 2^(64 words). Products scan the
/// result column by column into a three-word accumulator, the reduction
/// interleaved, so that no row of partial products is stored and no carry
/// word runs through memory; squarings form the square and then reduce it.
/// Where the processor has BMI2 and ADX, both go row by row on their two
/// carry chains instead. Filled once by Init, then only read, so one object
/// serves any number of threads. Variable time: only public values pass
/// through.
class MontgomeryModulus
{
public:
    /// Which instructions the products may use: the fastest the processor
    /// has (rows with BMI2 and ADX on x86-64 where present) or the portable
    /// column-wise code, which tests compare with them.
    enum class Instructions
    {
        Fastest,
        Portable,
    };

    /// Takes `words` words of the modulus (least significant first); false
    /// for no words, an even modulus, a zero top word or no memory.
    bool Init(const uint64_t* modulus, size_t words, Instructions instructions = Instructions::Fastest);

    /// Back to no modulus (no words).
    void Clear() { WordCount = 0; }

    size_t GetWords() const { return WordCount; }
    const uint64_t* GetModulus() const { return Modulus.GetWords(); }

    /// r = a b / R mod m for a and b below m; r may be a or b. `scratch`
    /// holds kScratchWords times GetWords() words.
    void Multiply(uint64_t* r, const uint64_t* a, const uint64_t* b, uint64_t* scratch) const;
    /// r = a^2 / R mod m for a below m; r may be a.
    void Square(uint64_t* r, const uint64_t* a, uint64_t* scratch) const;
    static constexpr size_t kScratchWords = 3;

    /// r = base^exponent mod m for a plain base below m and an exponent of
    /// `exponentWords` words: left-to-right square and multiply in
    /// Montgomery form. False when scratch memory is short.
    bool Power(uint64_t* r, const uint64_t* base, const uint64_t* exponent, size_t exponentWords) const;

private:
    /// Takes m from the value (top, r) below 2m.
    void Finish(uint64_t* r, uint64_t top) const;
    /// The cross products of a square into t (2n words), column by column
    /// or row by row.
    void CrossProductColumns(uint64_t* t, const uint64_t* a) const;
    void CrossProductRows(uint64_t* t, const uint64_t* a) const;
    /// r = t / R mod m for t below m^2 (2n words); the rows consume t, the
    /// columns use q (n words).
    void ReduceColumns(uint64_t* r, const uint64_t* t, uint64_t* q) const;
    void ReduceRows(uint64_t* r, uint64_t* t) const;

    BigNumber Modulus;
    BigNumber RSquared;
    size_t WordCount = 0;
    uint64_t Inverse = 0;
    /// Whether products go row by row with the x86-64 BMI2 and ADX
    /// instructions.
    bool RowsWithAdx = false;
};

}  // namespace Brix::Pki
