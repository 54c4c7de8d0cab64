/*
 * Feeds byte ranges to the MD2 context and, on finishing, adds the last range before the digest
 * goes into the object's own buffer.
 */
#include "pki/crypto/HashAlgorithmMD2.h"

namespace Brix::Pki
{

void HashAlgorithmMD2::Update(const uint8_t* data, size_t offset, size_t length)
{
    if (!data || length == 0)
        return;
    CMd2Context::Update(&m_context, data + offset, length);
}

const uint8_t* HashAlgorithmMD2::Final(const uint8_t* data, size_t offset, size_t length)
{
    Update(data, offset, length);
    CMd2Context::Final(&m_context, m_hash, sizeof m_hash);
    return m_hash;
}

}  // namespace Brix::Pki
