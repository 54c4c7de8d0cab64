#pragma once
// The users module: keeps the computer users (the people who work on the
// managed computers) and their groups in one tree through the users-and-groups
// store, assigns users to computers, describes the placeholders of user data
// and mirrors directory containers into user groups.
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "kernel/module/CommonModule.h"
#include "messages/catalogue/Users.h"

namespace Brix::Common::Kernel
{
class IServerConfigurationResource;
}

namespace Brix::Common::Module
{
class CFunctionCallMessageProcessor;
class IAuditLog;
}  // namespace Brix::Common::Module

namespace Brix::Common::Database
{
class IUserGroupsManagementMapper;
}

namespace Brix::Common::Library::Staff::PlaceholderSetter
{
class InvocationContainer;
}

namespace Brix::Common::DataDefinition::Task::Server
{
class StaffThirdPartyResourceSynchronization;
}

namespace Brix::Users::Server
{

/// Every handler runs on the module's one message-processing thread, in the
/// order of its queue; each hands its request to one operation of the store,
/// which checks the acting user's rights and writes the audit entries, and
/// catches nothing.
class CUsersModule : public Brix::Common::Module::CCommonModule
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    template <class T>
    using Ptr = std::shared_ptr<T>;
    using PlaceholderSetterPtr =
        boost::shared_ptr<Brix::Common::Library::Staff::PlaceholderSetter::InvocationContainer>;
    using SynchronizationSettings =
        Brix::Common::DataDefinition::Task::Server::StaffThirdPartyResourceSynchronization;

    CUsersModule();
    ~CUsersModule() override;

    std::string GetName() const override { return "CUsersModule"; }

    // ---- Users and user groups (UserRequestHandlers.cpp) ----
    Ptr<Brix::Common::Message::Users::CCreateUsersResponse> CreateUsers(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CCreateUsersRequest>& request);
    Ptr<Brix::Common::Message::Users::CModifyUserResponse> ModifyUser(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CModifyUserRequest>& request);
    Ptr<Brix::Common::Message::Users::CMoveUserResponse> MoveUser(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CMoveUserRequest>& request);
    Ptr<Brix::Common::Message::Users::CRemoveUserResponse> RemoveUser(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CRemoveUserRequest>& request);
    Ptr<Brix::Common::Message::Users::CGetUserResponse> GetUser(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CGetUserRequest>& request);
    Ptr<Brix::Common::Message::Users::CCreateUserGroupResponse> CreateUserGroup(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CCreateUserGroupRequest>& request);
    Ptr<Brix::Common::Message::Users::CModifyUserGroupResponse> ModifyUserGroup(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CModifyUserGroupRequest>& request);
    Ptr<Brix::Common::Message::Users::CMoveUserGroupResponse> MoveUserGroup(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CMoveUserGroupRequest>& request);
    Ptr<Brix::Common::Message::Users::CRemoveUserGroupResponse> RemoveUserGroup(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CRemoveUserGroupRequest>& request);
    Ptr<Brix::Common::Message::Users::CGetUserGroupResponse> GetUserGroup(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CGetUserGroupRequest>& request);

    // ---- Assignment of users to computers (AssignmentHandlers.cpp) ----
    Ptr<Brix::Common::Message::Users::CAddUsersToComputerResponse> AddUsersToComputer(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CAddUsersToComputerRequest>& request);
    Ptr<Brix::Common::Message::Users::CRemoveUsersFromComputerResponse> RemoveUsersFromComputer(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Users::CRemoveUsersFromComputerRequest>& request);
    Ptr<Brix::Common::Message::Users::CAddComputersToUserResponse> AddComputersToUser(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CAddComputersToUserRequest>& request);
    Ptr<Brix::Common::Message::Users::CRemoveComputersFromUserResponse> RemoveComputersFromUser(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Users::CRemoveComputersFromUserRequest>& request);

    // ---- Placeholders of user data (PlaceholderHandlers.cpp) ----
    Ptr<Brix::Common::Message::Users::CGetPlaceholdersResponse> GetPlaceholders(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Users::CGetPlaceholdersRequest>& request);
    /// The setter of user-group data: one item, "sid" of type "string", bound
    /// to the SID field.
    static PlaceholderSetterPtr CreateUserGroupPlaceholderSetter();

    // ---- Directory synchronisation (DirectorySynchronization.cpp) ----
    /// Reads the directory the settings name, builds the user-group tree and
    /// stores it below the settings' user group; posts the server task's
    /// status records. Every failure leaves as an exception.
    void StaffUserGroupsThirdPartyResourceSynchronization(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Users::CUserGroupThirdPartyResourceSynchronization>& request);
    /// The attributes to read of each person: the user name and description
    /// attributes and every attribute the user-data placeholders name, sorted
    /// and without duplicates.
    static std::vector<std::wstring> GetAllStaffUserAttributes(SynchronizationSettings& settings,
                                                               const PlaceholderSetterPtr& setter);
    /// The same for each container, from the group name and description
    /// attributes and the user-data placeholders.
    static std::vector<std::wstring> GetAllStaffUserGroupAttributes(SynchronizationSettings& settings,
                                                                    const PlaceholderSetterPtr& setter);

    /// Taken from the queue and ignored.
    void TriggerCloudUsersSync(const Ptr<Brix::Common::Message::Users::CTriggerCloudUsersSync>& message);

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    void OnStart() override;
    bool OnStop(bool force) override;

private:
    // Generated from the binding table (data/users-bindings.tsv).
    void RegisterBindings(Brix::Common::Module::CFunctionCallMessageProcessor& processor);
    // The acting user's uuid text from the calling thread's user context;
    // empty when the context holds no user.
    static std::string ActingUser();

    std::shared_ptr<Brix::Common::Database::IUserGroupsManagementMapper> m_mapper;
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_processor;
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> m_serverConfiguration;
};

}  // namespace Brix::Users::Server
