/*
 * Runs five SHA-2 variants through one object with two contexts: variants 1 and 2 use the SHA-256
 * one, 3 to 5 the SHA-512 one. Initialize starts the context that the variant needs and points
 * m_update at the matching feeder. Update goes through that pointer, and Final selects the
 * finishing routine by variant again, so both switches must agree on the context.
 */
#include "pki/crypto/HashAlgorithmSHA2.h"

namespace Brix::Pki
{

HashAlgorithmSHA2::HashAlgorithmSHA2(int32_t variant) : m_variant(variant)
{
    Initialize();
}

void HashAlgorithmSHA2::UpdateSha256(const uint8_t* data, size_t length)
{
    Sha256Update(&m_sha256, data, length);
}

void HashAlgorithmSHA2::UpdateSha512(const uint8_t* data, size_t length)
{
    Sha512Update(&m_sha512, data, length);
}

void HashAlgorithmSHA2::Initialize()
{
    switch (m_variant)
    {
        case 1:
            Sha224Init(&m_sha256);
            // SHA-224 processes blocks exactly as SHA-256 does and differs in starting state and
            // output length, so one feeder serves both.
            m_update = &HashAlgorithmSHA2::UpdateSha256;
            break;
        case 2:
            Sha256Init(&m_sha256);
            m_update = &HashAlgorithmSHA2::UpdateSha256;
            break;
        case 3:
            Sha384Init(&m_sha512);
            m_update = &HashAlgorithmSHA2::UpdateSha512;
            break;
        case 4:
            Sha512Init(&m_sha512);
            m_update = &HashAlgorithmSHA2::UpdateSha512;
            break;
        case 5:
            Sha512_256Init(&m_sha512);
            m_update = &HashAlgorithmSHA2::UpdateSha512;
            break;
        default:
            // Leaves m_update null and the identifier 0; Update then ignores its input and Final
            // returns the zeroed buffer.
            return;
    }
    // Variants 1 to 5 become identifiers 4 to 8: variant 2, SHA-256, gives 5.
    m_algorithmId = m_variant + 3;
}

void HashAlgorithmSHA2::Update(const uint8_t* data, size_t offset, size_t length)
{
    if (!data || length == 0 || !m_update)
        return;
    (this->*m_update)(data + offset, length);
}

const uint8_t* HashAlgorithmSHA2::Final(const uint8_t* data, size_t offset, size_t length)
{
    Update(data, offset, length);
    switch (m_variant)
    {
        case 1:
            // The size passed is the buffer's capacity of 64, not the digest length, which callers
            // take from GetHashSize.
            Sha224Final(&m_sha256, m_hash, sizeof m_hash);
            break;
        case 2:
            Sha256Final(&m_sha256, m_hash, sizeof m_hash);
            break;
        case 3:
            Sha384Final(&m_sha512, m_hash, sizeof m_hash);
            break;
        case 4:
            Sha512Final(&m_sha512, m_hash, sizeof m_hash);
            break;
        case 5:
            Sha512_256Final(&m_sha512, m_hash, sizeof m_hash);
            break;
        default:
            break;
    }
    return m_hash;
}

int32_t HashAlgorithmSHA2::GetHashSize() const
{
    static constexpr int32_t kSizes[6] = {0, 28, 32, 48, 64, 32};
    return m_variant >= 0 && m_variant <= 5 ? kSizes[m_variant] : 0;
}

}  // namespace Brix::Pki
