/*
 * Feeds byte ranges to the MD5 context; finishing adds the last range first, then stores the
 * digest in a buffer the object owns.
 */
#include "pki/crypto/HashAlgorithmMD5.h"

namespace Brix::Pki
{

void HashAlgorithmMD5::Update(const uint8_t* data, size_t offset, size_t length)
{
    if (!data || length == 0)
        return;
    Md5Update(&m_context, data + offset, length);
}

const uint8_t* HashAlgorithmMD5::Final(const uint8_t* data, size_t offset, size_t length)
{
    Update(data, offset, length);
    Md5Final(&m_context, m_hash, sizeof m_hash);
    return m_hash;
}

}  // namespace Brix::Pki
