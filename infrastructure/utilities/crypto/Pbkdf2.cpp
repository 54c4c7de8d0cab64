#include "infrastructure/utilities/crypto/Pbkdf2.h"

#include <stdexcept>

#include "pki/crypto/HashFactory.h"

namespace HashPassword
{

namespace
{

constexpr size_t kBlockSize = 64;

using Brix::Pki::CountedPtr;
using Brix::Pki::IHashAlgorithm;

/// HMAC with a key already padded to one block.
class CHmac
{
public:
    CHmac(CountedPtr<IHashAlgorithm> hash, const std::string& key) : m_hash(std::move(hash))
    {
        std::string padded = key;
        if (padded.size() > kBlockSize)
            padded = Digest(padded);
        padded.resize(kBlockSize, '\0');
        m_inner = padded;
        m_outer = padded;
        for (size_t i = 0; i < kBlockSize; ++i)
        {
            m_inner[i] = static_cast<char>(m_inner[i] ^ 0x36);
            m_outer[i] = static_cast<char>(m_outer[i] ^ 0x5C);
        }
    }

    std::string Mac(const std::string& message) { return Digest(m_outer + Digest(m_inner + message)); }

private:
    std::string Digest(const std::string& bytes)
    {
        m_hash->Initialize();
        const uint8_t* digest =
            m_hash->Final(reinterpret_cast<const uint8_t*>(bytes.data()), 0, bytes.size());
        return std::string(reinterpret_cast<const char*>(digest), static_cast<size_t>(m_hash->GetHashSize()));
    }

    CountedPtr<IHashAlgorithm> m_hash;
    std::string m_inner;
    std::string m_outer;
};

}  // namespace

std::string Pbkdf2(int32_t hashId, const std::string& password, const std::string& salt, uint32_t iterations,
                   size_t keyLength)
{
    auto hash = Brix::Pki::CreateHashAlgorithm(hashId);
    if (!hash)
        throw std::runtime_error("HashPassword::Pbkdf2: Hash algorithm allocation failed");
    if (hash->GetAlgorithmId() != 3 && hash->GetAlgorithmId() != 5)
        throw std::runtime_error("HashPassword::Pbkdf2: Unsupported hash algorithm");
    const size_t hashLength = static_cast<size_t>(hash->GetHashSize());
    if (hashLength > kBlockSize)
        throw std::runtime_error("HashPassword::Pbkdf2: Hash size is bigger than predefined block size");
    if (keyLength < hashLength)
        throw std::runtime_error("HashPassword::Pbkdf2: Hash size is bigger than derived key length");

    CHmac hmac(std::move(hash), password);
    std::string key;
    for (uint32_t block = 1; key.size() < keyLength; ++block)
    {
        std::string counter(4, '\0');
        for (int b = 0; b < 4; ++b)
            counter[b] = static_cast<char>(block >> (24 - 8 * b));
        std::string u = hmac.Mac(salt + counter);
        std::string t = u;
        for (uint32_t j = 2; j <= iterations; ++j)
        {
            u = hmac.Mac(u);
            for (size_t k = 0; k < t.size(); ++k)
                t[k] = static_cast<char>(t[k] ^ u[k]);
        }
        key += t;
    }
    key.resize(keyLength);
    return key;
}

}  // namespace HashPassword

std::string Pbkdf2Sha1(const std::string& password, const std::string& salt, uint32_t iterations,
                       size_t keyLength)
{
    return HashPassword::Pbkdf2(3, password, salt, iterations, keyLength);
}

std::string Pbkdf2Sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                         size_t keyLength)
{
    return HashPassword::Pbkdf2(5, password, salt, iterations, keyLength);
}
