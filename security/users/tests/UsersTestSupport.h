#pragma once
// Requests and audit readings shared by the users module's tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/catalogue/Users.h"
#include "security/users/testing/UsersKernel.h"

namespace Brix::Testing
{

namespace UsersMsg = Brix::Common::Message::Users;

/// Audit labels of the users module's entries.
namespace AuditLabel
{
constexpr std::uint64_t kUsers = 0x071000000000057E;
constexpr std::uint64_t kGroups = 0x0710000000000583;
constexpr std::uint64_t kAssignments = 0x0710000000000584;
constexpr std::uint64_t kCreate = 0x0710000000000447;
constexpr std::uint64_t kModify = 0x0710000000000449;
constexpr std::uint64_t kMove = 0x071000000000044A;
constexpr std::uint64_t kRemove = 0x071000000000044B;
constexpr std::uint64_t kAdd = 0x071000000000056F;
constexpr std::uint64_t kSuccess = 0x071000000000045F;
constexpr std::uint64_t kFailure = 0x0710000000000460;
constexpr std::uint64_t kDenied = 0x0710000000000461;
}  // namespace AuditLabel

/// One audit entry as read back: its labels, target, user and source.
struct AuditEntry
{
    std::uint64_t domain = 0;
    std::uint64_t action = 0;
    std::uint64_t result = 0;
    std::int64_t severity = 0;
    std::string target;
    std::string user;
    std::string source;
    std::string detail;
};

class UsersModuleTest : public testing::Test
{
protected:
    void SetUp() override { kernel.Start(); }

    /// Waits until at least `count` audit entries arrived, then returns all.
    std::vector<AuditEntry> Audit(std::size_t count);

    /// Requests by the administrator unless told otherwise.
    std::shared_ptr<const UsersMsg::CCreateUserGroupResponse> CreateGroup(
        const std::string& name, const std::string& parent = CUsersKernel::kStaffRoot,
        const std::string& user = CSecurityKernel::kAdministrator);
    std::shared_ptr<const UsersMsg::CCreateUsersResponse> CreateUsers(
        const std::vector<std::string>& names, const std::string& parent, std::int32_t collisionHandling = 1,
        const std::string& user = CSecurityKernel::kAdministrator);

    CUsersKernel kernel;
};

Brix::Common::DataDefinition::Common::Uuid UuidOf(const std::string& text);
/// The uuid text of the user of one creation result.
std::string CreatedUuid(const UsersMsg::CCreateUsersResponse& response, std::size_t index);
Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification IdOf(const std::string& uuid,
                                                                            std::int64_t guard = -1);
Brix::Common::DataDefinition::StaticObject::StaticObjectData DataOf(const std::string& name,
                                                                    const std::string& description = {});

}  // namespace Brix::Testing
