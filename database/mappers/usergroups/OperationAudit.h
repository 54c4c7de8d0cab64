#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "database/staff/UniqueModifier.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

// The audit entries that the mapper's changes of staff users and groups
// write: the kind of object, its uuid text, the change, and as detail a
// reference to a translatable message with its arguments.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace UserGroupsAuditLabels
{
/// Kinds of object.
inline constexpr std::uint64_t kStaffUser = 0x071000000000057E;
inline constexpr std::uint64_t kStaffUserGroup = 0x0710000000000583;
/// Changes.
inline constexpr std::uint64_t kCreated = 0x0710000000000447;
inline constexpr std::uint64_t kModified = 0x0710000000000449;
inline constexpr std::uint64_t kMoved = 0x071000000000044A;
inline constexpr std::uint64_t kRemoved = 0x071000000000044B;
}  // namespace UserGroupsAuditLabels

/// Opens an entry without detail; no audit log, nothing.
void OpenStaffAuditEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain,
                         const std::string& object, std::uint64_t action);
/// Gives the last entry the detail that refers to `message` with the
/// arguments; no audit log, nothing.
void SetStaffAuditDetail(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t message,
                         const std::vector<std::string>& arguments);

/// The names of the group and of the groups above it, topmost first, joined
/// by "\"; a single "\" for a group the hierarchy does not hold. The caller
/// holds the modifier.
std::string StaffGroupPath(const CStaffUserGroupHierarchy::CUniqueModifier& modifier,
                           const boost::uuids::uuid& group);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
