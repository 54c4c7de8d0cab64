#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/securitymanagement/BuiltInUuids.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Common::Module
{
class IAuditLog;
}

// What the permission-set operations share: the built-in objects they guard,
// the code of a missing permission set, the members of a group, and their
// audit entries, which are left out (detail texts not even built) when no
// audit log is given.

namespace Brix::Database::Common::DAL::OdbcOtl::Server::CompetenceCommon
{

/// The administrator's permission set: never modified or removed, and never
/// revoked from the administrator.
inline constexpr const char* kRootCompetence = "00000000-0000-0000-7009-000000000002";
/// The built-in administrator.
using BuiltInUuids::kRootUser;
/// Creating a permission set needs write access on this access type.
inline constexpr const char* kPermissionSetsAccessType = "00000000-0000-0000-7004-000000000001";

inline constexpr std::uint64_t kCompetenceNotFoundCode = 0x400000024;

// Audit domains and actions.
inline constexpr std::uint64_t kPermissionSetDomain = 0x0710000000000455;
inline constexpr std::uint64_t kDomainGroupDomain = 0x0710000000000456;
inline constexpr std::uint64_t kNativeUserDomain = 0x0710000000000457;
inline constexpr std::uint64_t kModifyAction = 0x0710000000000449;
inline constexpr std::uint64_t kRevokeAction = 0x071000000000044E;
inline constexpr std::uint64_t kGrantAction = 0x071000000000044F;

// Detail messages and their arguments.
inline constexpr std::int64_t kCreatedMessage = 4294968344;           // name
inline constexpr std::int64_t kModifiedMessage = 4294968345;          // name
inline constexpr std::int64_t kRenamedMessage = 4294968346;           // old name, new name
inline constexpr std::int64_t kRemovedMessage = 4294968347;           // name
inline constexpr std::int64_t kGrantedToUserMessage = 4294968357;     // login, set name
inline constexpr std::int64_t kRevokedFromUserMessage = 4294968358;   // login, set name
inline constexpr std::int64_t kGrantedToGroupMessage = 4294968359;    // group name, set name
inline constexpr std::int64_t kRevokedFromGroupMessage = 4294968360;  // group name, set name

/// Appends the uuid texts of the group's live members, in stored order.
void AppendGroupMembers(CTransactionWork& work, const std::string& group, std::vector<std::string>& users);

/// Opens an entry on `target` whose detail refers to `message` with the
/// texts.
void AddEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain, const std::string& target,
              std::uint64_t action, std::int64_t message, const std::vector<std::string>& arguments);
/// Opens an entry on `target` without detail.
void AddEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain, const std::string& target,
              std::uint64_t action);
/// Gives the entry opened last the detail of `message` with the texts.
void SetDetail(Brix::Common::Module::IAuditLog* auditLog, std::int64_t message,
               const std::vector<std::string>& arguments);
/// Gives the entry opened last its target.
void SetTarget(Brix::Common::Module::IAuditLog* auditLog, const std::string& target);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::CompetenceCommon
