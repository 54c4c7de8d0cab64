/*
 * Answers two questions of the server's certificate store, the stored authorities and the
 * revocation lists, from database records. Both methods take the same path: inside a lambda that
 * may be repeated they open a unit of work, load the records of one class, convert them into the
 * caller's vector and commit. The mapper's own members are only read on the way.
 */
#include "database/mappers/certificates/CertStoreReadMapper.h"

#include <map>
#include <string>

#include "database/mappers/certificates/CertificateDates.h"
#include "database/mappers/certificates/CertificateRevocation.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// The iterator pair copies the blob byte for byte, zero bytes included; an empty blob gives an
// empty vector.
std::vector<std::uint8_t> Bytes(const std::string& blob)
{
    return {blob.begin(), blob.end()};
}

}  // namespace

using Brix::Common::Library::CertificateUserManager::CRL_ENTRY;
using Brix::Common::Library::CertificateUserManager::CRL_ITEM;

// The changes mapper is a plain pointer that this object does not own, so it has to outlive the
// mapper.
CCertStoreReadMapper::CCertStoreReadMapper(DatabaseType databaseType,
                                           std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                           CStaticObjectChangesMapper* changesMapper)
    : m_databaseType(databaseType), m_pool(std::move(pool)), m_changesMapper(changesMapper)
{
}

std::int32_t CCertStoreReadMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::CertStoreReadMapper);
}

void CCertStoreReadMapper::GetCertificates(std::vector<std::vector<std::uint8_t>>& certificates)
{
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    CTransactionWork work(m_databaseType, m_pool,
                                                          "CCertStoreReadMapper::GetCertificates",
                                                          m_changesMapper, nullptr);
                                    CCertificationAuthority::Records authorities;
                                    CCertificationAuthority::LoadAll(work, authorities);
                                    // Cleared inside the lambda, because a repeated attempt runs
                                    // it from the top and would otherwise append the same
                                    // certificates twice. Clearing after the load leaves the
                                    // caller's contents alone when LoadAll throws.
                                    certificates.clear();
                                    for (const auto& authority : authorities)
                                        certificates.push_back(Bytes(authority->derBlob));
                                    work.Commit();
                                });
}

void CCertStoreReadMapper::GetCRLs(std::vector<CRL_ITEM>& crls)
{
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    CTransactionWork work(m_databaseType, m_pool,
                                                          "CCertStoreReadMapper::GetCRLs", m_changesMapper,
                                                          nullptr);
                                    CCertificateRevocation::Records revocations;
                                    CCertificateRevocation::LoadAll(work, revocations);
                                    // Keyed by the issuer text; the first revocation of
                                    // an issuer gives the list its issuer blob.
                                    std::map<std::string, CRL_ITEM> byIssuer;
                                    for (const auto& revocation : revocations)
                                    {
                                        // The date conversion may throw; the caller's vector is
                                        // not touched until the whole loop has succeeded.
                                        CRL_ENTRY entry{Bytes(revocation->serialNumberBlob),
                                                        UtcTimeToUnixSeconds(revocation->revocationDate)};
                                        // try_emplace adds an empty list only for a new issuer.
                                        // Revocations of issuers A, B, A give two lists: A with
                                        // the first and third entry, B with the second.
                                        auto [found, inserted] = byIssuer.try_emplace(revocation->issuer);
                                        if (inserted)
                                            found->second.Issuer = Bytes(revocation->issuerBlob);
                                        found->second.Entries.push_back(std::move(entry));
                                    }
                                    crls.clear();
                                    // The map belongs to this attempt alone, so its lists can be
                                    // moved out instead of copied.
                                    for (auto& [issuer, item] : byIssuer)
                                        crls.push_back(std::move(item));
                                    work.Commit();
                                });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
