#pragma once

#include "pki/signature/BigNumber.h"

namespace Brix::Pki
{

/// Arithmetic modulo a prime held elsewhere (a curve's p or n). Every residue
/// has the modulus's word count; each operation returns false on a size
/// mismatch, a carry out of the word count or no memory. `Ok` is the sticky
/// success flag that the point code combines its steps into; the operations
/// here do not clear it themselves.
class ModularArithmetic
{
public:
    /// Fast reduction kinds: 0 generic, 1 to 3 the P-256, P-384 and P-521 primes.
    enum SpecialPrimeKind : int
    {
        Generic = 0,
        PrimeP256 = 1,
        PrimeP384 = 2,
        PrimeP521 = 3,
    };

    explicit ModularArithmetic(const BigNumber* modulus);
    virtual ~ModularArithmetic() = default;
    ModularArithmetic(const ModularArithmetic&) = delete;
    ModularArithmetic& operator=(const ModularArithmetic&) = delete;

    bool Add(BigNumber& x, const BigNumber& y);
    bool AddCopy(BigNumber& dst, const BigNumber& x, const BigNumber& y);
    bool Subtract(BigNumber& x, const BigNumber& y);
    bool SubtractCopy(BigNumber& dst, const BigNumber& x, const BigNumber& y);
    bool Negate(BigNumber& x);
    bool NegateCopy(BigNumber& dst, const BigNumber& x);
    bool Multiply(BigNumber& dst, const BigNumber& x, const BigNumber& y);
    bool MultiplySmall(BigNumber& dst, const BigNumber& x, int k);

    const BigNumber& GetModulus() const { return *Modulus; }
    int GetSpecialPrime() const { return SpecialPrime; }

protected:
    bool Fits(const BigNumber& x) const
    {
        return x.GetWordCount() == Modulus->GetWordCount() && x.GetWords();
    }
    /// Reduces a double-length product into dst with the fast reduction of
    /// the special prime; the result may be negative or not below the
    /// modulus, which Multiply corrects.
    bool FastReduce(BigNumber& dst, const uint64_t* product);

    const BigNumber* Modulus;
    bool Ok = true;
    int SpecialPrime = Generic;
    BigNumber Small;
};

}  // namespace Brix::Pki
