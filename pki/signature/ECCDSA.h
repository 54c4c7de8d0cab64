#pragma once

#include <cstddef>
#include <cstdint>

#include "pki/crypto/ByteArray.h"
#include "pki/signature/AsymmetricAlgorithm.h"
#include "pki/signature/EccCurveParameters.h"

namespace Brix::Pki
{

/// Result of the ECDSA verification steps.
enum class EccStatus : int
{
    Valid = 1,
    LoadFailed = 2,  ///< a number cannot be stored: empty input or no memory
    Invalid = 3,     ///< malformed encoding or value out of range
    Mismatch = 4,    ///< the signature does not verify, or the key is not ready
};

/// An ECDSA public key on one NIST prime curve (types 1 to 3: P-256, P-384,
/// P-521): the domain parameters and the public point. Filled once by
/// ImportPublicKey, then only read; each verification builds its own
/// arithmetic objects or reads the curve's shared fixed-size tables.
class ECCDSA : public AsymmetricAlgorithm
{
public:
    explicit ECCDSA(int curveType);

    bool IsValidKeySize(int n) const override { return n == 256 || n == 384 || n == 521; }
    int GetAlgorithmType() const override { return static_cast<int>(AsymmetricAlgorithmType::Ecdsa); }

    /// An uncompressed point (0x04, x, y) whose coordinates are in [1, p - 1];
    /// the point is not checked against the curve equation. A failed import
    /// leaves the key unusable.
    bool ImportPublicKey(const ByteArray& publicKey);
    bool IsReady() const { return Ready; }

    /// Sizes the target to the curve's words and loads big-endian bytes;
    /// Invalid when the value is 0 or not below the bound.
    EccStatus LoadRangedInteger(BigNumber& target, const uint8_t* bytes, size_t length,
                                const BigNumber& bound) const;
    /// Reads a strict DER SEQUENCE of two INTEGERs r and s, each in [1, n - 1].
    EccStatus DecodeSignature(const uint8_t* signature, size_t length, BigNumber& r, BigNumber& s) const;
    /// The digest's leftmost coordinate-length bytes as a number.
    EccStatus DigestToInteger(const uint8_t* digest, size_t length, BigNumber& e) const;
    EccStatus VerifySignature(const ByteArray& digest, const ByteArray& signature) const;
    EccStatus VerifyDigest(const uint8_t* digest, size_t length, const BigNumber& r,
                           const BigNumber& s) const;

    const EccCurveParameters& GetDomain() const { return Domain; }

private:
    EccCurveParameters Domain;
    BigNumber Qx, Qy, Qz;
    bool Ready = false;
};

}  // namespace Brix::Pki
