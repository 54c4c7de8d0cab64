/*
 * Replaces the comment of a certification authority or a peer certificate within one frame. The
 * isAuthority flag picks the record type and its matching texts and codes, and one template then
 * runs the same steps for both: load, audit detail, authorization, store. The load has to come
 * first, because the audit arguments and the uuid to authorize are taken from the loaded record.
 */
#include <string>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/certificates/Certificate.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/mappers/securitymanagement/CertificateOperations.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionWork.h"

// The administrator's description of an authority or a peer certificate.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

namespace Codes = CertificateCodes;

/// Where the two kinds differ: the refusal when the object is missing and
/// the audit detail.
struct DescriptionKind
{
    const char* notFound;
    std::uint64_t notFoundCode;
    std::int64_t auditMessage;
};

constexpr DescriptionKind kAuthorityKind{
    "ModifyCertificateDescription: certification authority record was not found", Codes::kAuthorityNotFound,
    Codes::kAuthorityDescriptionModified};
constexpr DescriptionKind kPeerCertificateKind{
    "ModifyCertificateDescription: certificate record was not found", Codes::kCertificateNotFound,
    Codes::kPeerCertificateDescriptionModified};

// The record type selects the overload, so another type used with ModifyDescription needs its own.
std::vector<std::string> AuditArguments(const CCertificationAuthority& authority)
{
    return {authority.subject};
}

std::vector<std::string> AuditArguments(const CCertificate& certificate)
{
    return {certificate.subject, certificate.serialNumber};
}

template <class Record>
void ModifyDescription(CHierarchyMap& hierarchy, CTransactionWork& work,
                       Brix::Common::Module::IAuditLog* auditLog, const std::string& actingUser,
                       const CSecurityManagementMapper::StaticObjectIdentification& object,
                       const std::string& description, const DescriptionKind& kind)
{
    Record record;
    // A refusal here leaves the audit entry without a detail, as the subject is known only after
    // loading.
    LoadOrRefuse(work, record, object.uuid().uuid(), kind.notFound, kind.notFoundCode);
    // Comes before the authorization, so an attempt that ends there with an exception has already
    // given the audit entry its detail.
    SetCertificateAuditDetail(auditLog, kind.auditMessage, AuditArguments(record));
    // The right is checked on the record's own uuid, not on the general certificates access type.
    // The result is not looked at, so only an exception keeps Store from running.
    hierarchy.AuthorizeUser(actingUser, UuidText(record), false, false, true);
    record.comment = description;
    // The version guard is the one the caller sent, not one taken from the record just loaded.
    record.Store(work, actingUser, object.versionguard());
}

}  // namespace

void CSecurityManagementMapper::ModifyCertificateDescription(IAuditLog* auditLog,
                                                             const std::string& actingUser, bool isAuthority,
                                                             const StaticObjectIdentification& object,
                                                             const std::string& description)
{
    // Asks for no modifier and no staff lock: the hierarchy serves only the authorization check
    // here.
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 if (isAuthority)
                     ModifyDescription<CCertificationAuthority>(GetAccessHierarchy(), frame.work, auditLog,
                                                                actingUser, object, description,
                                                                kAuthorityKind);
                 else
                     ModifyDescription<CCertificate>(GetAccessHierarchy(), frame.work, auditLog, actingUser,
                                                     object, description, kPeerCertificateKind);
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
