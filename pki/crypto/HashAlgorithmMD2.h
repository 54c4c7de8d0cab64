#pragma once
// The MD2 hash object (hash identifier 1), over the platform layer's MD2.

#include "infrastructure/platform/Md2.h"
#include "pki/crypto/HashAlgorithm.h"

namespace Brix::Pki
{

class HashAlgorithmMD2 : public HashAlgorithm
{
public:
    HashAlgorithmMD2() { Initialize(); }
    /// Initialises the context again, erasing its state.
    ~HashAlgorithmMD2() override { CMd2Context::Init(&m_context); }

    void Initialize() override { CMd2Context::Init(&m_context); }
    void Update(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* Final(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* GetHashValue() const override { return m_hash; }
    int32_t GetHashSize() const override { return 16; }
    int32_t GetAlgorithmId() const override { return 1; }

private:
    CMd2Context m_context;
    uint8_t m_hash[16] = {};
};

}  // namespace Brix::Pki
