#pragma once
// The security store's certificate data mapper as the certificate user
// manager reads it: every certificate and every revocation list of the
// database's certificate store.
#include <cstdint>
#include <memory>
#include <vector>

namespace Brix::Common::Library::CertificateUserManager
{

struct CRL_ENTRY
{
    std::vector<uint8_t> SerialNumber;
    int64_t RevocationTime;  ///< seconds since 1970-01-01 UTC
};

struct CRL_ITEM
{
    std::vector<uint8_t> Issuer;  ///< DER of the issuing authority's name
    std::vector<CRL_ENTRY> Entries;
};

class ICertStoreReadMapper
{
public:
    virtual ~ICertStoreReadMapper() = default;
    /// DER of every certificate; database failures are thrown.
    virtual void GetCertificates(std::vector<std::vector<uint8_t>>& certificates) = 0;
    virtual void GetCRLs(std::vector<CRL_ITEM>& crls) = 0;
};

using ICertStoreReadMapperPtr = std::shared_ptr<ICertStoreReadMapper>;

}  // namespace Brix::Common::Library::CertificateUserManager
