#pragma once
// The SHA-1 hash object (hash identifier 3).

#include "pki/crypto/HashAlgorithm.h"
#include "pki/crypto/Sha1.h"

namespace Brix::Pki
{

class HashAlgorithmSHA1 : public HashAlgorithm
{
public:
    HashAlgorithmSHA1() { Initialize(); }

    void Initialize() override { m_context.Init(); }
    void Update(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* Final(const uint8_t* data, size_t offset, size_t length) override;
    /// The digest lives in the context's block buffer.
    const uint8_t* GetHashValue() const override { return m_context.block; }
    int32_t GetHashSize() const override { return 20; }
    int32_t GetAlgorithmId() const override { return 3; }

private:
    CSha1Context m_context;
};

}  // namespace Brix::Pki
