#pragma once
// The SHA-3 hash object: variant 1 SHA3-224, 2 SHA3-256, 3 SHA3-384,
// 4 SHA3-512 (hash identifiers 9 to 12). Another variant stays unusable: no
// digest, size 0, identifier 0.

#include "pki/crypto/HashAlgorithm.h"
#include "pki/crypto/Sha3.h"

namespace Brix::Pki
{

class HashAlgorithmSHA3 : public HashAlgorithm
{
public:
    explicit HashAlgorithmSHA3(int32_t variant);

    void Initialize() override;
    void Update(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* Final(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* GetHashValue() const override { return m_hash; }
    int32_t GetHashSize() const override;
    int32_t GetAlgorithmId() const override { return m_algorithmId; }

private:
    CSha3Context m_context;
    uint8_t m_hash[64] = {};
    int (*m_update)(CSha3Context*, const void*, size_t) = nullptr;
    int32_t m_algorithmId = 0;
    int32_t m_variant;
};

}  // namespace Brix::Pki
