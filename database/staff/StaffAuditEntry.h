#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Brix::Common::Module
{
class IAuditLog;
}

// Audit entries of changes made to staff users, their groups and their
// assignments on behalf of a console user: the kind of object, its uuid
// text, the change, and as detail a reference to a translatable message
// with its arguments, "ICU(<message number>;<argument>...)".

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace StaffAuditLabels
{
/// Kinds of object: a staff user, a staff user group, a staff user to
/// computer relation.
inline constexpr std::uint64_t kUserDomain = 0x071000000000057E;
inline constexpr std::uint64_t kGroupDomain = 0x0710000000000583;
inline constexpr std::uint64_t kRelationDomain = 0x0710000000000584;
/// Changes: an object created, modified, moved to another group or removed,
/// an assignment made.
inline constexpr std::uint64_t kCreated = 0x0710000000000447;
inline constexpr std::uint64_t kModified = 0x0710000000000449;
inline constexpr std::uint64_t kMoved = 0x071000000000044A;
inline constexpr std::uint64_t kRemoved = 0x071000000000044B;
inline constexpr std::uint64_t kAssigned = 0x071000000000056F;
}  // namespace StaffAuditLabels

/// The audit detail text argument (AppendIcuText of kernel/module/AuditDetailText.h).
std::ostream& AppendIcuArgument(std::ostream& stream, const std::string& text);

/// Opens an entry on the audit log and gives it the detail that refers to
/// `message` with the arguments; no audit log, no entry.
void AddStaffAuditEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain,
                        const std::string& object, std::uint64_t action, std::uint64_t message,
                        const std::vector<std::string>& arguments);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
