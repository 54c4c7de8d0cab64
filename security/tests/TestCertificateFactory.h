#pragma once
// Certification authorities and peer certificates for the tests, made by the
// certification authority manager and stored through the security store as
// the module's own handlers store them.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

namespace Brix::Common::Database
{
class ISecurityManagementMapper;
}

namespace Brix::Common::Library::CertificationAuthority
{
class CCertificationAuthorityManager;
}

namespace Brix::Testing
{

struct TestAuthority
{
    std::string password;
    std::string subject;
    std::vector<unsigned char> pkcs12;
    std::vector<unsigned char> der;
    boost::posix_time::ptime notBefore;
    boost::posix_time::ptime notAfter;
    /// Set once stored.
    std::string uuid;
};

struct TestPeer
{
    std::string password;
    std::string subject;
    std::string issuer;
    std::string serialNumber;
    std::vector<unsigned char> issuerDer;
    std::vector<unsigned char> serialNumberBytes;
    std::vector<unsigned char> pkcs12;
    boost::posix_time::ptime notBefore;
    boost::posix_time::ptime notAfter;
    /// Set once stored.
    std::string uuid;
};

class CTestCertificateFactory
{
public:
    explicit CTestCertificateFactory(
        Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager& manager)
        : m_manager(manager)
    {
    }

    TestAuthority MakeAuthority(const std::string& commonName, const boost::posix_time::ptime& notBefore,
                                const boost::posix_time::ptime& notAfter);
    /// A peer certificate for `hosts` with the authority's certificate in
    /// its PKCS#12 blob.
    TestPeer MakePeer(const TestAuthority& authority, const std::string& commonName,
                      const std::vector<std::string>& hosts, const boost::posix_time::ptime& notBefore,
                      const boost::posix_time::ptime& notAfter, const std::string& password = "");

    /// Stores the authority as `actingUser`; fills its uuid.
    static void Store(Brix::Common::Database::ISecurityManagementMapper& mapper,
                      const std::string& actingUser, TestAuthority& authority);
    /// Stores the peer certificate of `product` for the host text `host`,
    /// signed by the stored `authority`; fills its uuid.
    static void Store(Brix::Common::Database::ISecurityManagementMapper& mapper,
                      const std::string& actingUser, const TestAuthority& authority, std::int32_t product,
                      const std::string& host, TestPeer& peer);

private:
    Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager& m_manager;
};

/// Makes `peer` the server's certificate in the stored server settings of
/// the database at `connectionString`.
void WriteServerCertificate(const std::string& connectionString, const TestPeer& peer);

}  // namespace Brix::Testing
