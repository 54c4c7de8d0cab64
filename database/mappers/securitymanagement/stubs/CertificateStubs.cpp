// Placeholders until the operations of this group are built.
#include <stdexcept>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Answers the certification authority and peer certificate calls of CSecurityManagementMapper by
// throwing a std::logic_error that names the method. No key or certificate bytes are looked at,
// and validity times are not compared, so valid and invalid input end the same way. Output
// identifications and byte vectors stay as the caller passed them. The methods hold no common
// state and do not depend on one another.
void CSecurityManagementMapper::StoreCertificationAuthority(
    CSecurityManagementMapper::IAuditLog*, const std::string&, const std::string&, const std::string&,
    const CSecurityManagementMapper::UTCTime&, const CSecurityManagementMapper::UTCTime&,
    const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>&,
    CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::StoreCertificationAuthority is not built yet");
}

// Six strings stand side by side here, and three byte vectors near the end. Two swapped arguments
// of the same type still compile, so a change to the order has to be carried through the header
// and each call by hand.
void CSecurityManagementMapper::CreatePeerCertificateAndPrivateKey(
    CSecurityManagementMapper::IAuditLog*, const std::string&, const std::string&, const std::string&,
    const std::string&, const std::string&, const std::string&, const CSecurityManagementMapper::UTCTime&,
    const CSecurityManagementMapper::UTCTime&, std::int32_t, const std::string&,
    const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>&,
    CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::CreatePeerCertificateAndPrivateKey is not built yet");
}

// The output vector is not cleared first: one that enters with 3 bytes still has those 3 bytes
// after the exception.
void CSecurityManagementMapper::ExportPeerCertificateAndPrivateKey(const std::string&,
                                                                   const CSecurityManagementMapper::Uuid&,
                                                                   std::vector<std::uint8_t>&)
{
    throw std::logic_error("CSecurityManagementMapper::ExportPeerCertificateAndPrivateKey is not built yet");
}

void CSecurityManagementMapper::GetCertificationAuthorityCertificateAndPrivateKey(const std::string&,
                                                                                  const std::string&,
                                                                                  std::vector<std::uint8_t>&)
{
    // The exception keeps its own copy of this text, so what() stays valid while the stack
    // unwinds. The method name inside is plain text and must be changed by hand when the method is
    // renamed.
    throw std::logic_error(
        "CSecurityManagementMapper::GetCertificationAuthorityCertificateAndPrivateKey is not built yet");
}

void CSecurityManagementMapper::GetCertificationAuthorityCertificate(const std::string&,
                                                                     const CSecurityManagementMapper::Uuid&,
                                                                     const std::string&,
                                                                     std::vector<std::uint8_t>&)
{
    throw std::logic_error(
        "CSecurityManagementMapper::GetCertificationAuthorityCertificate is not built yet");
}

// The bool sits directly after a string, and pointers convert to bool implicitly, so a string
// literal passed in its place would compile.
void CSecurityManagementMapper::ModifyCertificateDescription(
    CSecurityManagementMapper::IAuditLog*, const std::string&, bool,
    const CSecurityManagementMapper::StaticObjectIdentification&, const std::string&)
{
    throw std::logic_error("CSecurityManagementMapper::ModifyCertificateDescription is not built yet");
}

void CSecurityManagementMapper::RemoveCertificationAuthority(
    CSecurityManagementMapper::IAuditLog*, const std::string&,
    const CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::RemoveCertificationAuthority is not built yet");
}

// With a void result and no output parameter, the exception is the only signal to the caller. A
// handler that swallows it makes the call look like a completed one.
void CSecurityManagementMapper::RevokePeerCertificate(CSecurityManagementMapper::IAuditLog*,
                                                      const std::string&,
                                                      const CSecurityManagementMapper::Uuid&,
                                                      const CSecurityManagementMapper::UTCTime&,
                                                      const std::string&)
{
    throw std::logic_error("CSecurityManagementMapper::RevokePeerCertificate is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
