/*
 * Turns a batch of creation requests into result messages inside one RunFrame callback. A single
 * authorization check on the target group decides for the whole batch; after it, entries are
 * handled in request order, and each leads either to the new user with an audit entry or to the
 * existing users it collided with. The request index in each result ties it back to its entry.
 */
#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/usergroups/OperationAudit.h"
#include "database/mappers/usergroups/StaffGroupPath.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/staff/StaffAuditEntry.h"
#include "database/staff/StaffUser.h"

// Creating staff users in one group: each entry through the staff modifier,
// which applies the collision handling against users of the same identity
// in the group, with one or more results per entry.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

namespace Users = Brix::Common::DataDefinition::Users;
namespace Labels = StaffAuditLabels;
using Brix::Common::Message::Users::CCreatedUsers;

// The value exceeds 4294967295, so a 32-bit type would truncate it.
constexpr std::uint64_t kUserCreatedMessage = 4294970633;

// Leaves the message writable, because callers still fill it; they call SetReadOnly once their
// fields are set.
std::shared_ptr<CCreatedUsers> Result(Users::UserOperationResult code, std::size_t index)
{
    auto result = std::make_shared<CCreatedUsers>();
    result->SetResult(code);
    result->SetRequestIndex(static_cast<std::int32_t>(index));
    return result;
}

/// The identification, name and description of the stored user.
void Describe(CCreatedUsers& result, const CStaffUser& user)
{
    // Values come from the user object passed in, so a collision reports the existing user's name
    // and description, not the requested ones.
    user.WriteUuidTo(result.GetStaticObjectIdentification());
    result.GetStaticObjectData().set_name(user.name);
    result.GetStaticObjectData().set_description(user.description);
}

}  // namespace

void CUserGroupsManagementMapper::CreateUsers(IAuditLog* auditLog, const std::string& actingUser,
                                              const std::vector<UserRequest>& users,
                                              const std::string& targetGroup, std::int32_t collisionHandling,
                                              CreatedUsers& results)
{
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 StaffModifier& staff = *frame.staff;
                 // Clearing inside the callback means a repeated attempt does not append to the
                 // results of the previous one; it also drops whatever the caller passed in.
                 results.clear();
                 // A refusal is reported as data, not thrown: three requests give three access
                 // errors with indexes 0, 1 and 2, and the callback returns normally before any
                 // user is created.
                 if (!staff.IsUserAuthorized(actingUser, targetGroup, false, true))
                 {
                     for (std::size_t index = 0; index < users.size(); ++index)
                     {
                         results.push_back(Result(Users::ERROR_ACCESS_GROUP, index));
                         results.back()->SetReadOnly();
                     }
                     return;
                 }
                 const auto targetUuid = ParseUuid(targetGroup);
                 for (std::size_t index = 0; index < users.size(); ++index)
                 {
                     const auto& [staticObjectData, userData] = users[index];
                     auto user = std::make_shared<CStaffUser>();
                     user->parentUuid = targetUuid;
                     user->name = staticObjectData.name();
                     user->description = staticObjectData.description();
                     user->data = userData;
                     user->SID = userData.sid();
                     // Declared per entry, so identifiers from one collision cannot show up in the
                     // results of the next entry.
                     std::vector<std::string> duplicates;
                     const auto code = static_cast<Users::UserOperationResult>(
                         staff.CreateUser(frame.work, actingUser, user, collisionHandling, duplicates));
                     if (code == Users::USER_ADDED)
                     {
                         auto result = Result(code, index);
                         Describe(*result, *user);
                         result->SetReadOnly();
                         results.push_back(result);
                         // The uuid is not set in this function, so it may be read only after
                         // CreateUser has succeeded.
                         const std::string uuid = boost::uuids::to_string(user->uuid);
                         OpenStaffAuditEntry(auditLog, Labels::kUserDomain, uuid, Labels::kCreated);
                         // This call takes no user identifier, so keep it directly after the one
                         // that opens the entry.
                         SetStaffAuditDetail(auditLog, kUserCreatedMessage,
                                             {user->name, GroupPath(staff, targetUuid)});
                         continue;
                     }
                     // Each colliding user gets its own result under the same index: if entry 2
                     // collides with two users, both results carry index 2. Identifiers that no
                     // longer load are skipped.
                     for (const auto& duplicate : duplicates)
                     {
                         const auto existing = staff.LoadUser(duplicate, frame.work);
                         if (!existing)
                             continue;
                         auto result = Result(code, index);
                         Describe(*result, *existing);
                         // Only collision results carry the user data; for a created user the
                         // caller already supplied it.
                         result->SetUserData(existing->data);
                         result->SetReadOnly();
                         results.push_back(result);
                     }
                 }
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
