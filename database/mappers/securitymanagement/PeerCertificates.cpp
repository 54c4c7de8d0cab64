/*
 * Stores, exports and revokes peer certificates, each operation in a frame of its own. Creating
 * one saves the PKCS #12 bytes in the certificate record, and exporting hands the same bytes back.
 * Revoking marks the record as removed and writes a separate revocation record in the same
 * transaction, so both changes are kept or neither is. Every operation checks the acting user's
 * rights before it changes or returns anything, and a failed check or lookup throws, which leaves
 * the frame uncommitted.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/certificates/Certificate.h"
#include "database/mappers/certificates/CertificateRevocation.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/mappers/securitymanagement/CertificateOperations.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "database/transactions/TransactionWork.h"

// The peer certificates the server issues: storing one with its private key,
// exporting it and revoking it.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
namespace Codes = CertificateCodes;

/// Throws when a live revocation carries the serial number, whatever its
/// issuer.
void RefuseRevokedSerialNumber(CTransactionWork& work, const std::string& serialNumber)
{
    // Loads all the revocations and compares in memory. The serial numbers are compared as exact
    // text, so "0A1F" and "0a1f" count as different.
    CCertificateRevocation::Records revocations;
    CCertificateRevocation::LoadAll(work, revocations);
    if (std::any_of(revocations.begin(), revocations.end(),
                    [&](const auto& revocation) { return revocation->serialNumber == serialNumber; }))
        throw CLocalizedException("RevokePeerCertificate: certificate record was already revoked",
                                  Codes::kAlreadyRevoked);
}

}  // namespace

void CSecurityManagementMapper::CreatePeerCertificateAndPrivateKey(
    IAuditLog* auditLog, const std::string& actingUser, const std::string& comment,
    const std::string& subject, const std::string& issuer, const std::string& authorityUuid,
    const std::string& serialNumber, const UTCTime& validFrom, const UTCTime& validTo, std::int32_t product,
    const std::string& host, const std::vector<std::uint8_t>& encodedIssuer,
    const std::vector<std::uint8_t>& encodedSerialNumber, const std::vector<std::uint8_t>& pkcs12,
    StaticObjectIdentification& stored)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 // Set before the first right is checked, so the audit entry already names the
                 // certificate when the request is refused.
                 SetCertificateAuditDetail(auditLog, Codes::kPeerCertificateCreated,
                                           {subject, serialNumber, issuer});
                 // Creating needs write access to certificates as a type, because the new
                 // certificate has no uuid yet to check a right on.
                 GetAccessHierarchy().AuthorizeUser(actingUser, Codes::kCertificatesAccessType, false, false,
                                                    true);
                 CCertificate certificate;
                 // Without a stored authority the certificate keeps issuer id
                 // -1 and the nil issuer uuid.
                 if (!authorityUuid.empty())
                 {
                     CCertificationAuthority authority;
                     LoadOrRefuse(
                         frame.work, authority, authorityUuid,
                         "CreatePeerCertificateAndPrivateKey: Certification authority record was not "
                         "found",
                         Codes::kAuthorityNotFound);
                     // Naming a stored authority takes a second right, the right to use that
                     // authority. The issuer id and uuid are copied only after it is granted, and
                     // both come from the same record, so they cannot disagree.
                     GetAccessHierarchy().AuthorizeUser(actingUser, UuidText(authority), false, true, false);
                     certificate.issuerId = authority.id;
                     certificate.issuerUuid = authority.uuid;
                 }
                 certificate.comment = comment;
                 certificate.subject = subject;
                 certificate.issuer = issuer;
                 certificate.serialNumber = serialNumber;
                 // The record keeps the database's own product number, not the one the caller
                 // passed.
                 certificate.product = ConvertProductToDatabaseProduct(product);
                 certificate.host = host;
                 certificate.validFrom = validFrom;
                 certificate.validTo = validTo;
                 certificate.issuerBlob = ToBlob(encodedIssuer);
                 certificate.serialNumberBlob = ToBlob(encodedSerialNumber);
                 // The private key travels inside these bytes; ExportPeerCertificateAndPrivateKey
                 // reads this same field.
                 certificate.pfxBlob = ToBlob(pkcs12);
                 certificate.Store(frame.work, actingUser, -1);
                 // Filled before the frame commits, so the caller may rely on it only when the
                 // whole call returns without an exception.
                 certificate.WriteUuidTo(stored);
                 SetCertificateAuditTarget(auditLog, certificate);
             });
}

void CSecurityManagementMapper::ExportPeerCertificateAndPrivateKey(const std::string& actingUser,
                                                                   const Uuid& certificate,
                                                                   std::vector<std::uint8_t>& pkcs12)
{
    RunFrame({},
             [&](FrameContext& frame)
             {
                 // The right comes first: who may not use the certificate
                 // learns nothing of whether it exists.
                 GetAccessHierarchy().AuthorizeUser(actingUser, certificate.uuid(), false, true, false);
                 CCertificate record;
                 LoadOrRefuse(frame.work, record, certificate.uuid(),
                              "ExportPeerCertificateAndPrivateKey: certificate record was not found",
                              Codes::kCertificateNotFound);
                 // The output is written inside the frame as well, so it counts only after a
                 // normal return. Until the record has been found, pkcs12 keeps its former
                 // content.
                 AssignBlob(record.pfxBlob, pkcs12);
             });
}

void CSecurityManagementMapper::RevokePeerCertificate(IAuditLog* auditLog, const std::string& actingUser,
                                                      const Uuid& certificate, const UTCTime& revocationTime,
                                                      const std::string& comment)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 CCertificate record;
                 // The record comes first because the audit detail, the right check and the
                 // revocation all take their values from it.
                 LoadOrRefuse(frame.work, record, certificate.uuid(),
                              "RevokePeerCertificate: certificate record was not found",
                              Codes::kCertificateNotFound);
                 SetCertificateAuditDetail(auditLog, Codes::kPeerCertificateRevoked,
                                           {record.subject, record.serialNumber});
                 GetAccessHierarchy().AuthorizeUser(actingUser, UuidText(record), false, false, true);
                 // Has to run before the new revocation is stored: that one carries the same
                 // serial number and would be found by the check itself.
                 RefuseRevokedSerialNumber(frame.work, record.serialNumber);
                 record.removed = true;
                 // The certificate row is marked and kept, not deleted. The third argument is -1
                 // because the caller supplies no version guard.
                 record.Store(frame.work, actingUser, -1);
                 CCertificateRevocation revocation;
                 revocation.comment = comment;
                 // The revocation carries its own copies of the subject, issuer and serial number,
                 // in text and encoded form, so it can be read without the removed certificate.
                 // Only the comment and the date come from the caller.
                 revocation.subject = record.subject;
                 revocation.issuer = record.issuer;
                 revocation.serialNumber = record.serialNumber;
                 revocation.revocationDate = revocationTime;
                 revocation.issuerBlob = record.issuerBlob;
                 revocation.serialNumberBlob = record.serialNumberBlob;
                 revocation.Store(frame.work, actingUser, -1);
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
