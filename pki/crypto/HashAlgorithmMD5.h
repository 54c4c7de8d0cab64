/*
 * Wraps an MD5 context and its result behind the common hash interface, ready for input once
 * constructed and restarted by Initialize for each further digest.
 */
#pragma once
// The MD5 hash object (hash identifier 2).

#include "pki/crypto/HashAlgorithm.h"
#include "pki/crypto/Md5.h"

namespace Brix::Pki
{

class HashAlgorithmMD5 : public HashAlgorithm
{
public:
    HashAlgorithmMD5() { Initialize(); }

    void Initialize() override { Md5Init(&m_context); }
    void Update(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* Final(const uint8_t* data, size_t offset, size_t length) override;
    const uint8_t* GetHashValue() const override { return m_hash; }
    int32_t GetHashSize() const override { return 16; }
    int32_t GetAlgorithmId() const override { return 2; }

private:
    CMd5Context m_context;
    // Zero until the first Final; Initialize restarts the context but leaves the last digest here.
    uint8_t m_hash[16] = {};
};

}  // namespace Brix::Pki
