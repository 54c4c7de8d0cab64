#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

struct PolicyTargetInfo;

/// The audit values of the policies store: the domain of every entry about
/// a policy, the actions, and the localized messages of the details.
namespace PolicyAudit
{
inline constexpr std::uint64_t kPolicyDomain = 0x071000000000045B;
inline constexpr std::uint64_t kCreatedAction = 0x0710000000000447;
inline constexpr std::uint64_t kModifiedAction = 0x0710000000000449;
inline constexpr std::uint64_t kRemovedAction = 0x071000000000044B;
/// A policy assigned to or taken off a target; the entry's domain is the
/// target's.
inline constexpr std::uint64_t kAssignmentAction = 0x0710000000000450;
inline constexpr std::uint64_t kExportAction = 0x07100000000009F3;
inline constexpr std::uint64_t kImportAction = 0x07100000000009F4;

/// Policy name.
inline constexpr std::int64_t kCreatedMessage = 0x10000043F;
/// New name.
inline constexpr std::int64_t kDataChangedMessage = 0x100000440;
/// Old name, new name.
inline constexpr std::int64_t kRenamedMessage = 0x100000441;
/// New name, new description.
inline constexpr std::int64_t kDescriptionChangedMessage = 0x100000910;
/// Policy name.
inline constexpr std::int64_t kRemovedMessage = 0x100000442;
/// No argument.
inline constexpr std::int64_t kExportMessage = 0x10000060B;
/// No argument.
inline constexpr std::int64_t kImportMessage = 0x100000600;
}  // namespace PolicyAudit

/// The detail "ICU(<message>;<argument>...)" with every argument escaped.
std::string PolicyAuditDetail(std::int64_t message, std::initializer_list<std::string_view> arguments);

/// The 16 bytes of the uuid as the audit log takes a target.
void AddPolicyTargetToLastLog(Brix::Common::Module::IAuditLog& audit, const boost::uuids::uuid& policy);

/// The entry of a target that gained (`assigned`) or lost the policy: the
/// target kind's domain, the target's uuid text, and the kind's message with
/// the policy name, the target's name and the path of its group.
void AddTargetChangeLog(Brix::Common::Module::IAuditLog& audit, const std::string& targetUuid,
                        const PolicyTargetInfo& target, const std::string& policyName, bool assigned);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
