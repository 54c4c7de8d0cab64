#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/security/CertStoreReadMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CStaticObjectChangesMapper;

/// Reads the security store's certificate data for the server's certificate
/// store. Each call opens its own unit of work on a pooled connection,
/// repeats it after a deadlock or a retry request (at most eleven attempts)
/// and throws every other failure; it keeps no data between calls, so any
/// thread may call it.
class CCertStoreReadMapper : public Brix::Common::Database::ICertStoreReadMapper
{
public:
    CCertStoreReadMapper(DatabaseType databaseType,
                         std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                         CStaticObjectChangesMapper* changesMapper);

    std::int32_t GetMapperType() override;
    /// Replaces the contents with the DER encoding of every stored authority
    /// that is not removed, in load order (an authority without one gives an
    /// empty element).
    void GetCertificates(std::vector<std::vector<std::uint8_t>>& certificates) override;
    /// Replaces the contents with one list per distinct issuer text of the
    /// revocations that are not removed, in byte-wise order of that text; a
    /// list carries the issuer blob of the first revocation loaded for it. A
    /// revocation date that is no valid date fails the call.
    void GetCRLs(std::vector<Brix::Common::Library::CertificateUserManager::CRL_ITEM>& crls) override;

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    CStaticObjectChangesMapper* m_changesMapper;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
