/*
 * Passes byte ranges to the SHA-1 context, which also keeps the finished digest, so the returned
 * pointer lasts only until the object is reused.
 */
#include "pki/crypto/HashAlgorithmSHA1.h"

namespace Brix::Pki
{

void HashAlgorithmSHA1::Update(const uint8_t* data, size_t offset, size_t length)
{
    if (!data || length == 0)
        return;
    m_context.Update(data + offset, length);
}

const uint8_t* HashAlgorithmSHA1::Final(const uint8_t* data, size_t offset, size_t length)
{
    Update(data, offset, length);
    m_context.Final();
    return m_context.GetDigest();
}

}  // namespace Brix::Pki
