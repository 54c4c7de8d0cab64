#pragma once

#include <cstdint>

#include "pki/crypto/ByteArray.h"
#include "pki/signature/AsymmetricAlgorithm.h"

namespace Brix::Pki
{

/// An Ed448 public key: its 57 encoded bytes, kept as received and decoded
/// afresh at every verification.
class Ed448Algorithm : public AsymmetricAlgorithm
{
public:
    bool IsValidKeySize(int n) const override { return n == 57; }
    int GetAlgorithmType() const override { return static_cast<int>(AsymmetricAlgorithmType::Ed448); }

    /// Takes the encoded key; false unless it is exactly 57 bytes.
    bool ImportPublicKey(const ByteArray& publicKey);
    const uint8_t* GetPublicKey() const { return PublicKey; }

private:
    uint8_t PublicKey[57] = {};
};

}  // namespace Brix::Pki
