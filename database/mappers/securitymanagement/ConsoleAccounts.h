#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/mappers/securitymanagement/BuiltInUuids.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"

// What the operations on native users and mapped domain groups share: the
// modification frame, the audit entries, loading referenced records, marking
// records removed and dropping a user's two-factor registration.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CSecurityUserRecord;

namespace ConsoleAccounts
{

/// Audit domains and the action of a modification.
inline constexpr std::uint64_t kUserAuditDomain = 0x0710000000000457;
inline constexpr std::uint64_t kGroupAuditDomain = 0x0710000000000456;
inline constexpr std::uint64_t kModifiedAuditAction = 0x0710000000000449;

/// Refusal codes handed to the console.
inline constexpr std::uint64_t kUserExistsCode = 0x300000016;
inline constexpr std::uint64_t kUserMissingCode = 0x400000026;
inline constexpr std::uint64_t kDomainGroupExistsCode = 0x40000000c;
inline constexpr std::uint64_t kDomainGroupMissingCode = 0x400000025;
inline constexpr std::uint64_t kRootLoginCode = 0x400000010;
inline constexpr std::uint64_t kRootDisableCode = 0x400000011;
inline constexpr std::uint64_t kRootRemoveCode = 0x400000012;

/// The built-in administrator, his log-in name and the home group that names no group.
using BuiltInUuids::kRootUser;
inline constexpr const char* kRootLogin = "Administrator";
using BuiltInUuids::kNoHomeGroup;

/// A domain user's auto-logout time while none of his groups is enabled.
inline constexpr std::int32_t kNoEnabledGroupLogout = 0xffff;

/// Runs `body` holding the access hierarchy's modifier named `operation`
/// and the staff hierarchy's lock, then reloads every user's access rights
/// into both before the commit, so the access lists follow the change.
void RunModification(CSecurityManagementMapper& mapper, Brix::Common::Module::IAuditLog* auditLog,
                     const char* operation, const CSecurityManagementMapper::FrameBody& body);

/// Puts the detail on the caller's audit entry; nothing without a log.
void AuditDetail(Brix::Common::Module::IAuditLog* auditLog, std::int64_t message,
                 const std::vector<AuditArgument>& arguments);
/// Opens a further modification entry on the object; nothing without a log.
void AuditModification(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain,
                       const std::string& object, std::int64_t message,
                       const std::vector<AuditArgument>& arguments);
/// Puts the created object's uuid on the caller's audit entry.
void AuditTarget(Brix::Common::Module::IAuditLog* auditLog, const boost::uuids::uuid& object);

/// Loads the live record of the uuid text into `record`; throws a runtime
/// error with `missing` when there is none.
template <class TRecord>
void LoadReferenced(CTransactionWork& work, TRecord& record, const std::string& uuid, const char* missing)
{
    if (!record.Load(work, uuid))
        throw std::runtime_error(missing);
}

/// Loads the live record of the uuid text and stores it marked removed
/// with the guard; throws a runtime error with `missing` when there is none.
template <class TRecord>
void RemoveReferenced(CTransactionWork& work, const std::string& uuid, const char* missing,
                      const std::string& actingUser, std::int64_t guard)
{
    TRecord record;
    LoadReferenced(work, record, uuid, missing);
    record.Remove(work, actingUser, guard);
}

/// Hands the user's registration to the two-factor object in the holder,
/// has it removed, takes back what the object left and switches two-factor
/// authentication off for the user. The record is not stored.
void RemoveTwoFactorRegistration(CSecurityManagementMapper::TwoFactorHolder& holder,
                                 CSecurityUserRecord& user);

/// The uuid text of the record, lower case.
std::string UuidText(const CDatabaseRecord& record);

}  // namespace ConsoleAccounts

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
