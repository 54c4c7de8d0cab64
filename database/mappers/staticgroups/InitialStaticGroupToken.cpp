// The initial static group token: the group's uuid text, a random nonce and
// an HMAC-SHA1 over both under a secret that the database keeps, as one
// Base64 text. Only a database holding the same secret accepts the token.

#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "pki/crypto/HmacSha1.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr const char* kSecretKey = "initial_static_group_secret";
constexpr std::size_t kGroupLength = 36;
constexpr std::size_t kNonceLength = 32;
constexpr std::size_t kTokenMacLength = 20;
constexpr std::size_t kPayloadLength = kGroupLength + kNonceLength + kTokenMacLength;

/// 32 random bytes: the bytes of two random version-4 uuids.
std::string DrawRandomBytes()
{
    std::string bytes;
    bytes.reserve(kNonceLength);
    for (int i = 0; i < 2; ++i)
    {
        const boost::uuids::uuid uuid = GenerateRandomUuid();
        bytes.append(uuid.begin(), uuid.end());
    }
    return bytes;
}

}  // namespace

void CStaticGroupsManagementMapper::ComputeTokenMac(const std::string& nonce, const std::string& secret,
                                                    const std::string& group, std::string& mac)
{
    Brix::Pki::CHmacSha1Context context;
    Brix::Pki::HmacSha1Init(&context);
    Brix::Pki::HmacSha1AddKey(&context, secret.data(), secret.size());
    Brix::Pki::HmacSha1Update(&context, nonce.data(), nonce.size());
    Brix::Pki::HmacSha1Update(&context, group.data(), group.size());
    mac.resize(kTokenMacLength);
    Brix::Pki::HmacSha1Final(&context, reinterpret_cast<std::uint8_t*>(mac.data()), mac.size());
}

void CStaticGroupsManagementMapper::GetStaticGroupToken(const std::string& groupUuid, std::string& token)
{
    std::string secret;
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            CTransactionWork work(m_databaseType, m_pool,
                                  "CStaticGroupsManagementMapper::GetStaticGroupToken", m_changesMapper,
                                  nullptr);
            secret = ReadKeyValue(work.GetConnection(), m_databaseType, kSecretKey);
            if (secret.empty())
            {
                // Callers issuing the first token at once each draw a secret,
                // but only the first one stored is kept; every caller signs
                // with the value read back, so all their tokens verify.
                FillEmptyKeyValue(work.GetConnection(), m_databaseType, kSecretKey, DrawRandomBytes());
                secret = ReadKeyValue(work.GetConnection(), m_databaseType, kSecretKey);
            }
            if (secret.empty())
                throw std::runtime_error(
                    "GetStaticGroupToken: the initial static group secret was not stored");
            work.Commit();
        });

    const std::string nonce = DrawRandomBytes();
    std::string mac;
    ComputeTokenMac(nonce, secret, groupUuid, mac);
    token = Brix::Common::Library::EncodeBase64(groupUuid + nonce + mac);
}

bool CStaticGroupsManagementMapper::ExtractStaticGroupToken(const std::string& token, std::string& groupUuid)
{
    std::string payload;
    try
    {
        payload = Brix::Common::Library::DecodeBase64(token);
    }
    catch (const std::runtime_error&)
    {
        // Not a token of ours; the caller reports the refusal.
        return false;
    }
    if (payload.size() != kPayloadLength)
        return false;
    const std::string group = payload.substr(0, kGroupLength);
    const std::string nonce = payload.substr(kGroupLength, kNonceLength);
    const std::string presentedMac = payload.substr(kGroupLength + kNonceLength);

    std::string secret;
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    CTransactionWork work(
                                        m_databaseType, m_pool,
                                        "CStaticGroupsManagementMapper::ExtractStaticGroupToken",
                                        m_changesMapper, nullptr);
                                    secret = ReadKeyValue(work.GetConnection(), m_databaseType, kSecretKey);
                                    work.Commit();
                                });
    if (secret.empty())
        return false;

    std::string mac;
    ComputeTokenMac(nonce, secret, group, mac);
    if (!Brix::Common::Library::ConstantTimeEquals(mac, presentedMac))
        return false;
    groupUuid = group;
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
