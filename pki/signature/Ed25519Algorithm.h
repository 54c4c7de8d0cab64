#pragma once

#include <cstdint>

#include "pki/crypto/ByteArray.h"
#include "pki/signature/AsymmetricAlgorithm.h"

namespace Brix::Pki
{

/// An Ed25519 public key: its 32 encoded bytes, kept as received and decoded
/// afresh at every verification.
class Ed25519Algorithm : public AsymmetricAlgorithm
{
public:
    bool IsValidKeySize(int n) const override { return n == 32; }
    int GetAlgorithmType() const override { return static_cast<int>(AsymmetricAlgorithmType::Ed25519); }

    /// Takes the encoded key; false unless it is exactly 32 bytes.
    bool ImportPublicKey(const ByteArray& publicKey);
    const uint8_t* GetPublicKey() const { return PublicKey; }

private:
    uint8_t PublicKey[32] = {};
};

}  // namespace Brix::Pki
