/*
 * Stores, reads and removes the rows of certification authorities, each operation running as one
 * lambda inside RunFrame and doing its database work through the frame's work object. An authority
 * is created from its subject, validity and two blobs, read back one blob at a time, and removed
 * by setting a flag and storing the row again. Where the caller knows only a peer certificate's
 * serial number, the helpers above the class methods first turn that number into the uuid of the
 * issuing authority. Both writing operations describe themselves to the audit log before they ask
 * for the right.
 */
#include <boost/uuid/uuid_io.hpp>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/certificates/Certificate.h"
#include "database/mappers/certificates/CertificateRecordLoad.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/mappers/securitymanagement/CertificateOperations.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/SecurityException.h"

// The certification authorities of the security store: storing one, handing
// out its certificate (with or without its private key) and removing it.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Security::CCertificateNotFoundException;
namespace Codes = CertificateCodes;

// Reports whatever the call finds for the serial number, from no uuid to several, and leaves it to
// the caller to insist on a single match.
std::vector<std::string> CertificatesBySerialNumber(CTransactionWork& work, const std::string& serialNumber)
{
    auto stream = OpenCertificateCall(work, kCertificatesBySerialNumberCall, true);
    *stream << serialNumber;
    std::vector<std::string> uuids;
    // The end is tested before each read, so a serial number without rows never enters the loop
    // and yields an empty vector.
    while (!stream->eof())
    {
        // Uuids arrive as raw values and are turned into text, the form in which the caller passes
        // them on to load the record.
        boost::uuids::uuid uuid{};
        *stream >> uuid;
        uuids.push_back(boost::uuids::to_string(uuid));
    }
    return uuids;
}

/// The uuid text of the authority that issued the only live peer certificate
/// of the serial number.
std::string IssuerOfSerialNumber(CTransactionWork& work, const std::string& serialNumber)
{
    const std::vector<std::string> found = CertificatesBySerialNumber(work, serialNumber);
    // None and several are both refused, since picking one of several could name the wrong issuer.
    // The message tells the cases apart: "found=0" for an unknown number, "found=2" for an
    // ambiguous one.
    if (found.size() != 1)
        throw CCertificateNotFoundException(
            "GetCertificationAuthorityCertificate: certificate record was not uniquely identified by serial "
            "number '" +
                serialNumber + "' (found=" + std::to_string(found.size()) + ")",
            Codes::kCertificateNotFound);
    CCertificate certificate;
    // The search gave only the certificate's own uuid; its record has to be loaded to reach the
    // issuer. A failed load carries the same code as an ambiguous number, so callers handle both
    // alike.
    LoadOrRefuse<CCertificateNotFoundException>(
        work, certificate, found.front(),
        "GetCertificationAuthorityCertificate: certificate record was not found",
        Codes::kCertificateNotFound);
    return boost::uuids::to_string(certificate.issuerUuid);
}

}  // namespace

void CSecurityManagementMapper::StoreCertificationAuthority(
    IAuditLog* auditLog, const std::string& actingUser, const std::string& comment,
    const std::string& subject, const UTCTime& validFrom, const UTCTime& validTo,
    const std::vector<std::uint8_t>& pkcs12, const std::vector<std::uint8_t>& der,
    StaticObjectIdentification& stored)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 // Set ahead of the check, so that a refused attempt already has the subject in
                 // its audit detail.
                 SetCertificateAuditDetail(auditLog, Codes::kAuthorityStored, {subject});
                 // A new authority has no uuid to hold a right on yet, so write access is asked on
                 // the access type of certificates instead.
                 GetAccessHierarchy().AuthorizeUser(actingUser, Codes::kCertificatesAccessType, false, false,
                                                    true);
                 CCertificationAuthority authority;
                 authority.subject = subject;
                 authority.comment = comment;
                 authority.validFrom = validFrom;
                 authority.validTo = validTo;
                 // The PKCS#12 container and the plain certificate are kept in separate blobs,
                 // which lets the certificate be handed out without touching the container.
                 authority.pfxBlob = ToBlob(pkcs12);
                 authority.derBlob = ToBlob(der);
                 // The caller holds no earlier version of a new row, so -1 is passed where a
                 // removal passes the caller's version guard.
                 authority.Store(frame.work, actingUser, -1);
                 // Reached only when Store did not throw: after a failure the caller's `stored` is
                 // as it was, and the audit entry gets no target from here.
                 authority.WriteUuidTo(stored);
                 SetCertificateAuditTarget(auditLog, authority);
             });
}

void CSecurityManagementMapper::GetCertificationAuthorityCertificateAndPrivateKey(
    const std::string& actingUser, const std::string& authorityUuid, std::vector<std::uint8_t>& pkcs12)
{
    RunFrame({},
             [&](FrameContext& frame)
             {
                 // The right comes first: who may not use the authority learns
                 // nothing of whether it exists.
                 GetAccessHierarchy().AuthorizeUser(actingUser, authorityUuid, false, true, false);
                 CCertificationAuthority authority;
                 LoadOrRefuse(frame.work, authority, authorityUuid,
                              "GetCertificationAuthorityCertificateAndPrivateKey: certification authority "
                              "record was not found",
                              Codes::kAuthorityNotFound);
                 // The output is assigned last, so a missing right or record leaves the caller's
                 // vector unchanged.
                 AssignBlob(authority.pfxBlob, pkcs12);
             });
}

void CSecurityManagementMapper::GetCertificationAuthorityCertificate(const std::string&,
                                                                     const Uuid& authority,
                                                                     const std::string& peerSerialNumber,
                                                                     std::vector<std::uint8_t>& der)
{
    RunFrame({},
             [&](FrameContext& frame)
             {
                 // A given authority uuid wins and the serial number is then not looked at, even
                 // if it belongs to a certificate of another issuer. With an empty uuid, a serial
                 // number matching one certificate issued by authority A leads to A's own
                 // certificate being returned.
                 const std::string authorityUuid = authority.uuid().empty()
                                                       ? IssuerOfSerialNumber(frame.work, peerSerialNumber)
                                                       : authority.uuid();
                 CCertificationAuthority record;
                 // The exception type is named here so that a missing authority and an unresolved
                 // serial number reach the caller as the same type, told apart by code.
                 LoadOrRefuse<CCertificateNotFoundException>(
                     frame.work, record, authorityUuid,
                     "GetCertificationAuthorityCertificate: certification authority record was not found",
                     Codes::kAuthorityNotFound);
                 AssignBlob(record.derBlob, der);
             });
}

void CSecurityManagementMapper::RemoveCertificationAuthority(IAuditLog* auditLog,
                                                             const std::string& actingUser,
                                                             const StaticObjectIdentification& authority)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 CCertificationAuthority record;
                 // Loading precedes the check of the right here, because the audit detail needs
                 // the subject from the stored row.
                 LoadOrRefuse(frame.work, record, authority.uuid().uuid(),
                              "RemoveCertificationAuthority: certification authority record was not found",
                              Codes::kAuthorityNotFound);
                 SetCertificateAuditDetail(auditLog, Codes::kAuthorityRemoved, {record.subject});
                 GetAccessHierarchy().AuthorizeUser(actingUser, UuidText(record), false, false, true);
                 // Its peer certificates and revocations stay as they are.
                 record.removed = true;
                 // The guard is the one the caller received with the authority, which ties the
                 // removal to the version the caller has seen.
                 record.Store(frame.work, actingUser, authority.versionguard());
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
