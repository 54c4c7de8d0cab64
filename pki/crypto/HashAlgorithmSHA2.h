#pragma once
// The SHA-2 hash object: variant 1 SHA-224, 2 SHA-256, 3 SHA-384, 4 SHA-512,
// 5 SHA-512/256 (hash identifiers 4 to 8); another variant computes nothing.

#include "pki/crypto/HashAlgorithm.h"
#include "pki/crypto/Sha256.h"
#include "pki/crypto/Sha512.h"

namespace Brix::Pki
{

class HashAlgorithmSHA2 : public HashAlgorithm
{
public:
    /// Sets the variant and initialises.
    explicit HashAlgorithmSHA2(int32_t variant);

    void Initialize() override;
    void Update(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* Final(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* GetHashValue() const override { return m_hash; }
    int32_t GetHashSize() const override;
    int32_t GetAlgorithmId() const override { return m_algorithmId; }

private:
    void (HashAlgorithmSHA2::*m_update)(const uint8_t* data, size_t length) = nullptr;
    int32_t m_algorithmId = 0;
    CSha256Context m_sha256;
    CSha512Context m_sha512;
    int32_t m_variant;
    uint8_t m_hash[64] = {};

    void UpdateSha256(const uint8_t* data, size_t length);
    void UpdateSha512(const uint8_t* data, size_t length);
};

}  // namespace Brix::Pki
