// The requests that create, change, move, remove and read computer users and
// user groups: each hands the request's fields to one operation of the store
// and wraps what it returns.
#include "database/usergroups/UserGroupsManagementMapper.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "security/users/UsersModule.h"

namespace Brix::Users::Server
{

namespace Msg = Brix::Common::Message::Users;
using Mapper = Brix::Common::Database::IUserGroupsManagementMapper;

// The acting user comes from ActingUser(), not from the request, here and in the handlers below.
// None of them catches anything, so a throwing store call means that no response is built.
CUsersModule::Ptr<Msg::CCreateUsersResponse> CUsersModule::CreateUsers(
    IAuditLog& auditLog, const Ptr<Msg::CCreateUsersRequest>& request)
{
    // The const reference restricts the handler to the request's const getters, so reading a field
    // cannot change the request.
    const auto& in = *request;
    Mapper::CreatedUsers results;
    // The collision handling goes to the store as its enum number and is not interpreted here.
    m_mapper->CreateUsers(&auditLog, ActingUser(), in.GetUsers(), in.GetParentGroupUuid().uuid(),
                          static_cast<std::int32_t>(in.GetCollisionHandling()), results);
    auto response = std::make_shared<Msg::CCreateUsersResponse>();
    response->SetRequestId(in.GetRequestId());
    // Moved to avoid copying the list; `results` must not be read after this.
    response->SetResults(std::move(results));
    return response;
}

// The identification in the response is the one the store wrote to `modified`, not the one the
// caller sent, so the caller should continue with the returned one.
CUsersModule::Ptr<Msg::CModifyUserResponse> CUsersModule::ModifyUser(
    IAuditLog& auditLog, const Ptr<Msg::CModifyUserRequest>& request)
{
    const auto& in = *request;
    Mapper::StaticObjectIdentification modified;
    m_mapper->ModifyUser(&auditLog, ActingUser(), in.GetStaticObjectIdentification(),
                         in.GetStaticObjectData(), in.GetUserData(), modified);
    auto response = std::make_shared<Msg::CModifyUserResponse>();
    response->SetRequestId(in.GetRequestId());
    response->SetStaticObjectIdentification(modified);
    return response;
}

// Moves any number of users to one new parent with a single store call. The returned
// identifications are the store's list; nothing here compares its length or order with the
// request.
CUsersModule::Ptr<Msg::CMoveUserResponse> CUsersModule::MoveUser(IAuditLog& auditLog,
                                                                 const Ptr<Msg::CMoveUserRequest>& request)
{
    const auto& in = *request;
    std::vector<Mapper::StaticObjectIdentification> moved;
    m_mapper->MoveUser(&auditLog, ActingUser(), in.GetStaticObjectIdentifications(),
                       in.GetNewParentGroupUuid().uuid(), moved);
    auto response = std::make_shared<Msg::CMoveUserResponse>();
    response->SetRequestId(in.GetRequestId());
    response->SetStaticObjectIdentifications(std::move(moved));
    return response;
}

// Takes a list of users. The response carries only the request identifier: its arrival tells that
// the store call returned without an error.
CUsersModule::Ptr<Msg::CRemoveUserResponse> CUsersModule::RemoveUser(
    IAuditLog& auditLog, const Ptr<Msg::CRemoveUserRequest>& request)
{
    const auto& in = *request;
    m_mapper->RemoveUser(&auditLog, ActingUser(), in.GetStaticObjectIdentifications());
    auto response = std::make_shared<Msg::CRemoveUserResponse>();
    response->SetRequestId(in.GetRequestId());
    return response;
}

// The store fills four separate outputs. They start out default-constructed, so whatever the store
// leaves untouched reaches the caller as an empty value, not as an error.
CUsersModule::Ptr<Msg::CGetUserResponse> CUsersModule::GetUser(IAuditLog& auditLog,
                                                               const Ptr<Msg::CGetUserRequest>& request)
{
    const auto& in = *request;
    Mapper::StaticObjectIdentification identification;
    Mapper::StaticObjectData data;
    Mapper::UserData userData;
    std::string parent;
    m_mapper->GetUser(&auditLog, ActingUser(), in.GetUserUuid().uuid(), identification, data, userData,
                      parent);
    auto response = std::make_shared<Msg::CGetUserResponse>();
    response->SetRequestId(in.GetRequestId());
    response->SetStaticObjectIdentification(identification);
    response->SetStaticObjectData(data);
    response->SetUserData(userData);
    // The parent is always present, also when the store names none.
    response->GetParentGroupUuid().set_uuid(parent);
    return response;
}

// Only the identification comes from the store. The object data, group data and parent are echoed
// from the request, so the response shows what was asked for; GetUserGroup reads what the store
// holds.
CUsersModule::Ptr<Msg::CCreateUserGroupResponse> CUsersModule::CreateUserGroup(
    IAuditLog& auditLog, const Ptr<Msg::CCreateUserGroupRequest>& request)
{
    const auto& in = *request;
    Mapper::StaticObjectIdentification created;
    m_mapper->CreateUserGroup(&auditLog, ActingUser(), in.GetStaticObjectData(), in.GetUserGroupData(),
                              in.GetParentGroupUuid().uuid(), created);
    auto response = std::make_shared<Msg::CCreateUserGroupResponse>();
    response->SetRequestId(in.GetRequestId());
    response->SetStaticObjectIdentification(created);
    response->SetStaticObjectData(in.GetStaticObjectData());
    response->SetUserGroupData(in.GetUserGroupData());
    response->SetParentGroupUuid(in.GetParentGroupUuid());
    return response;
}

// Returns the store's new identification only. Unlike creation, it does not echo the group data
// back.
CUsersModule::Ptr<Msg::CModifyUserGroupResponse> CUsersModule::ModifyUserGroup(
    IAuditLog& auditLog, const Ptr<Msg::CModifyUserGroupRequest>& request)
{
    const auto& in = *request;
    Mapper::StaticObjectIdentification modified;
    m_mapper->ModifyUserGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification(),
                              in.GetStaticObjectData(), in.GetUserGroupData(), modified);
    auto response = std::make_shared<Msg::CModifyUserGroupResponse>();
    response->SetRequestId(in.GetRequestId());
    response->SetStaticObjectIdentification(modified);
    return response;
}

// Moves exactly one group per request, whereas MoveUser accepts a list. No check is made here that
// the new parent lies outside the moved group; the request goes to the store as it is.
CUsersModule::Ptr<Msg::CMoveUserGroupResponse> CUsersModule::MoveUserGroup(
    IAuditLog& auditLog, const Ptr<Msg::CMoveUserGroupRequest>& request)
{
    const auto& in = *request;
    Mapper::StaticObjectIdentification moved;
    m_mapper->MoveUserGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification(),
                            in.GetNewParentGroupUuid().uuid(), moved);
    auto response = std::make_shared<Msg::CMoveUserGroupResponse>();
    response->SetRequestId(in.GetRequestId());
    response->SetStaticObjectIdentification(moved);
    return response;
}

// Removes one group per request, whereas RemoveUser accepts a list. Whether the group still has
// members is not checked here.
CUsersModule::Ptr<Msg::CRemoveUserGroupResponse> CUsersModule::RemoveUserGroup(
    IAuditLog& auditLog, const Ptr<Msg::CRemoveUserGroupRequest>& request)
{
    const auto& in = *request;
    m_mapper->RemoveUserGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification());
    auto response = std::make_shared<Msg::CRemoveUserGroupResponse>();
    response->SetRequestId(in.GetRequestId());
    return response;
}

// The counterpart of GetUser for groups, with group data in place of user data and the same four
// default-constructed outputs.
CUsersModule::Ptr<Msg::CGetUserGroupResponse> CUsersModule::GetUserGroup(
    IAuditLog& auditLog, const Ptr<Msg::CGetUserGroupRequest>& request)
{
    const auto& in = *request;
    Mapper::StaticObjectIdentification identification;
    Mapper::StaticObjectData data;
    Mapper::UserGroupData groupData;
    std::string parent;
    m_mapper->GetUserGroup(&auditLog, ActingUser(), in.GetGroupUuid().uuid(), identification, data, groupData,
                           parent);
    auto response = std::make_shared<Msg::CGetUserGroupResponse>();
    response->SetRequestId(in.GetRequestId());
    response->SetStaticObjectIdentification(identification);
    response->SetStaticObjectData(data);
    response->SetUserGroupData(groupData);
    // Written through the response's modifiable getter, so the parent field is set even when
    // `parent` is empty, as in GetUser.
    response->GetParentGroupUuid().set_uuid(parent);
    return response;
}

}  // namespace Brix::Users::Server
