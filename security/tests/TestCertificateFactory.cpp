/*
 * Builds certification authorities and peer certificates in memory and then, as a separate step,
 * writes them to the security store or to the server settings. An authority comes first, because
 * making a peer takes that authority's password and PKCS#12 blob. Storing keeps the same order:
 * the authority's record yields the uuid that the peer's record refers to. The making functions
 * leave the uuid empty, and the storing functions fill it in the object passed to them. Making the
 * server's certificate takes just a made peer and needs neither record in the store.
 */
#include "security/tests/TestCertificateFactory.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "database/odbc/OtlConnect.h"
#include "database/security/SecurityManagementMapper.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "security/testing/ServerCertificateSetting.h"

namespace Brix::Testing
{

namespace
{

// Copies the calendar fields as they stand, with no time zone conversion, so the caller must pass
// a time already in UTC. Fractions of a second are dropped: 12:30:45.9 becomes 12:30:45.
Brix::Common::DataDefinition::Common::UTCTime ToUtc(const boost::posix_time::ptime& time)
{
    Brix::Common::DataDefinition::Common::UTCTime utc;
    utc.set_year(time.date().year());
    utc.set_month(time.date().month());
    utc.set_day(time.date().day());
    utc.set_hour(static_cast<int>(time.time_of_day().hours()));
    utc.set_minute(static_cast<int>(time.time_of_day().minutes()));
    utc.set_second(static_cast<int>(time.time_of_day().seconds()));
    return utc;
}

std::vector<std::uint8_t> Bytes(const std::vector<unsigned char>& bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

TestAuthority CTestCertificateFactory::MakeAuthority(const std::string& commonName,
                                                     const boost::posix_time::ptime& notBefore,
                                                     const boost::posix_time::ptime& notAfter)
{
    TestAuthority authority;
    // Kept in the result because MakePeer has to hand it over together with the PKCS#12 blob.
    authority.password = "authority pass phrase";
    authority.notBefore = notBefore;
    authority.notAfter = notAfter;
    m_manager.CreateCertificationAuthority(commonName, "", "", "", "", "", notBefore, notAfter,
                                           authority.password, true, authority.subject, authority.pkcs12,
                                           authority.der);
    return authority;
}

TestPeer CTestCertificateFactory::MakePeer(const TestAuthority& authority, const std::string& commonName,
                                           const std::vector<std::string>& hosts,
                                           const boost::posix_time::ptime& notBefore,
                                           const boost::posix_time::ptime& notAfter,
                                           const std::string& password)
{
    TestPeer peer;
    peer.password = password;
    peer.notBefore = notBefore;
    peer.notAfter = notAfter;
    // Two passwords are in play: the authority's goes with its blob at the front, the peer's own,
    // empty by default, goes with the new certificate.
    m_manager.CreatePeerCertificate(authority.password, authority.pkcs12, hosts, commonName, "", "", "", "",
                                    "", notBefore, notAfter, password, true, true, true, peer.subject,
                                    peer.issuer, peer.serialNumber, peer.issuerDer, peer.serialNumberBytes,
                                    peer.pkcs12);
    return peer;
}

void CTestCertificateFactory::Store(Brix::Common::Database::ISecurityManagementMapper& mapper,
                                    const std::string& actingUser, TestAuthority& authority)
{
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification stored;
    mapper.StoreCertificationAuthority(nullptr, actingUser, "test authority", authority.subject,
                                       ToUtc(authority.notBefore), ToUtc(authority.notAfter),
                                       Bytes(authority.pkcs12), Bytes(authority.der), stored);
    authority.uuid = stored.uuid().uuid();
}

void CTestCertificateFactory::Store(Brix::Common::Database::ISecurityManagementMapper& mapper,
                                    const std::string& actingUser, const TestAuthority& authority,
                                    std::int32_t product, const std::string& host, TestPeer& peer)
{
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification stored;
    // The authority must have been stored before this call; otherwise its uuid is still empty and
    // the peer's record would be given an empty reference.
    mapper.CreatePeerCertificateAndPrivateKey(nullptr, actingUser, "test peer", peer.subject, peer.issuer,
                                              authority.uuid, peer.serialNumber, ToUtc(peer.notBefore),
                                              ToUtc(peer.notAfter), product, host, Bytes(peer.issuerDer),
                                              Bytes(peer.serialNumberBytes), Bytes(peer.pkcs12), stored);
    peer.uuid = stored.uuid().uuid();
}

void WriteServerCertificate(const std::string& connectionString, const TestPeer& peer)
{
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    // Calls the overload that takes an open connection. The string is built from a pair of
    // iterators, so zero bytes inside the binary blob do not cut it short.
    WriteServerCertificate(connection, std::string(peer.pkcs12.begin(), peer.pkcs12.end()), peer.password);
    connection.logoff();
}

}  // namespace Brix::Testing
