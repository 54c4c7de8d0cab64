#pragma once
// What the handlers of console accounts share (mapped domain groups, native
// users, permission sets): their audit values, the server kind without
// mapped domain groups and the user-contexts notice of a request.
#include <cstdint>
#include <memory>

namespace Brix::Common::Module
{
class CRequest;
}

namespace Brix::Common::Message::Security
{
class CUserContextsChangeResponse;
}

namespace Brix::Security::Server
{

/// Audit domains and actions of the account requests.
namespace AccountAudit
{
constexpr std::uint64_t kDomainPermissionSet = 0x0710000000000455;
constexpr std::uint64_t kDomainGroup = 0x0710000000000456;
constexpr std::uint64_t kDomainNativeUser = 0x0710000000000457;
constexpr std::uint64_t kActionCreate = 0x0710000000000447;
constexpr std::uint64_t kActionModify = 0x0710000000000449;
constexpr std::uint64_t kActionRemove = 0x071000000000044B;
}  // namespace AccountAudit

/// Product types of the install configuration the account handlers tell
/// apart: the server, and the server kind that keeps no mapped domain groups.
constexpr std::int32_t kServerProduct = 3;
constexpr std::int32_t kServerWithoutDomainGroups = 7;

/// A new, writable notice for `request`: its request identifier and an empty
/// list of users, which the security store fills.
std::shared_ptr<Brix::Common::Message::Security::CUserContextsChangeResponse> MakeUserContextsNotice(
    const Brix::Common::Module::CRequest& request);

}  // namespace Brix::Security::Server
