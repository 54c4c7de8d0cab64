#pragma once

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// The three ML-DSA parameter sets (FIPS 204), by index.
struct MlDsaParameterSet
{
    const char* Name;
    const char* Oid;
    int K;
    int L;
    size_t PublicKeyLength;
    size_t SignatureLength;
    size_t ChallengeLength;
    int32_t Gamma1;
    int32_t Gamma2;
    int Omega;
    int Tau;
    int32_t ZBound;
};

/// Index 0 ML-DSA-44, 1 ML-DSA-65, 2 ML-DSA-87; null for any other index.
const MlDsaParameterSet* GetMlDsaParameterSet(int index);

/// A decoded public key: rho, t1 (K polynomials of 256 coefficients) and
/// tr = SHAKE256(public key, 64 bytes).
struct MlDsaPublicKey
{
    int ParameterSet;
    uint8_t Rho[32];
    uint8_t Tr[64];
    int32_t T1[8][256];
};

/// Decodes a public key of the set's exact length; false for another
/// length or a SHAKE failure.
bool MlDsaDecodePublicKey(MlDsaPublicKey& key, int parameterSet, const uint8_t* bytes, size_t length);

/// Pure ML-DSA verification with an empty context over the message itself.
bool MlDsaVerifyMessage(const MlDsaPublicKey& key, const uint8_t* message, size_t length,
                        const uint8_t* signature, size_t signatureLength);

}  // namespace Brix::Pki
