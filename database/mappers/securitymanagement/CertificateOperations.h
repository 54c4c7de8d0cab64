#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

// What the store's certificate operations share: the access-type object that
// governs certificates, the refusal codes, the audit steps and the loading of
// a record that must exist. Blobs (PKCS#12 containers above all) never reach
// an audit detail or an exception text.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace CertificateCodes
{
/// Governs authorities, peer certificates and revocations; creating an
/// authority or a peer certificate needs write on it.
inline constexpr const char* kCertificatesAccessType = "00000000-0000-0000-7004-000000000014";

inline constexpr std::uint64_t kCertificateNotFound = 0x400000013;
inline constexpr std::uint64_t kAuthorityNotFound = 0x400000014;
inline constexpr std::uint64_t kAlreadyRevoked = 0x40000001d;

// Audit detail messages.
inline constexpr std::int64_t kAuthorityStored = 0x10000042b;
inline constexpr std::int64_t kAuthorityDescriptionModified = 0x10000042c;
inline constexpr std::int64_t kAuthorityRemoved = 0x10000042d;
inline constexpr std::int64_t kPeerCertificateCreated = 0x10000042e;
inline constexpr std::int64_t kPeerCertificateDescriptionModified = 0x10000042f;
inline constexpr std::int64_t kPeerCertificateRevoked = 0x100000430;
}  // namespace CertificateCodes

/// The uuids of the live peer certificates of a serial number (its text
/// form).
inline constexpr ProcedureCall kCertificatesBySerialNumberCall{"usp_certificates_get_by_serial_number",
                                                               ":p1<char[1024]>"};

/// Gives the entry the caller opened the detail of `message` with the text
/// arguments; nothing without an audit log.
void SetCertificateAuditDetail(Brix::Common::Module::IAuditLog* auditLog, std::int64_t message,
                               const std::vector<std::string>& arguments);
/// Names the record's uuid as the target of that entry; nothing without an
/// audit log.
void SetCertificateAuditTarget(Brix::Common::Module::IAuditLog* auditLog, const CDatabaseRecord& record);

/// The uuid of a loaded record as the hierarchy knows it (lower-case text).
std::string UuidText(const CDatabaseRecord& record);

/// Loads the live record of the uuid text into `record`, or throws `Refusal`
/// (a CLocalizedException or one of its kind) with the text and the code:
/// a missing, removed or unparsable uuid alike.
template <class Refusal = Brix::Common::Module::CLocalizedException>
void LoadOrRefuse(CTransactionWork& work, CDatabaseRecord& record, const std::string& uuid, const char* text,
                  std::uint64_t code)
{
    if (!record.Load(work, uuid))
        throw Refusal(text, code);
}

inline std::string ToBlob(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

/// Replaces `out` with the blob's bytes.
inline void AssignBlob(const std::string& blob, std::vector<std::uint8_t>& out)
{
    out.assign(blob.begin(), blob.end());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
