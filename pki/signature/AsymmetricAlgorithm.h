#pragma once

#include <cstdint>

namespace Brix::Pki
{

/// The public-key algorithm of a key object; the same numbers identify the
/// key type of a parsed certificate.
enum class AsymmetricAlgorithmType : int
{
    Rsa = 1,
    Ecdsa = 2,
    Ed25519 = 3,
    Ed448 = 4,
    MlDsa = 5,
};

/// Base of the key objects: one public key of one algorithm. `KeySize` is 0
/// until SetKeySize accepts a value; its unit depends on the class (bits for
/// RSA and ECDSA, bytes for the others). Filled once, then only read.
class AsymmetricAlgorithm
{
public:
    virtual ~AsymmetricAlgorithm() = default;

    virtual int GetKeySize() const { return KeySize; }
    /// Stores n when IsValidKeySize accepts it; returns the check's result.
    virtual bool SetKeySize(int n)
    {
        if (!IsValidKeySize(n))
            return false;
        KeySize = n;
        return true;
    }
    virtual bool IsValidKeySize(int n) const = 0;
    virtual int GetAlgorithmType() const = 0;

protected:
    int32_t KeySize = 0;
};

}  // namespace Brix::Pki
