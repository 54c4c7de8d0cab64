// The four requests that add and remove assignments of users to computers,
// from either side; the store reports one result per handled item.
#include "database/usergroups/UserGroupsManagementMapper.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "security/users/UsersModule.h"

namespace Brix::Users::Server
{

namespace Msg = Brix::Common::Message::Users;
using Mapper = Brix::Common::Database::IUserGroupsManagementMapper;

namespace
{

// Runs one relation operation of the store over the request's many side, one
// side and version guard, and moves its results into a new response.
template <class Response, class Request, class Operation>
std::shared_ptr<Response> Relate(const Request& request, const std::vector<Mapper::Uuid>& many,
                                 const Mapper::Uuid& one, Operation&& operation)
{
    // Filled by the operation through a reference. If the operation throws, no response is built
    // and the exception goes on to the caller.
    Mapper::RelationResults results;
    // The guard is handed on as it came; nothing here compares or interprets it.
    operation(many, one.uuid(), request.GetVersionGuard(), results);
    auto response = std::make_shared<Response>();
    // Copies the request's id so that the sender can match the response to its request.
    response->SetRequestId(request.GetRequestId());
    response->SetResults(std::move(results));
    return response;
}

}  // namespace

CUsersModule::Ptr<Msg::CAddUsersToComputerResponse> CUsersModule::AddUsersToComputer(
    IAuditLog& auditLog, const Ptr<Msg::CAddUsersToComputerRequest>& request)
{
    // The request is dereferenced without a check, so callers must pass one that is not null.
    const auto& in = *request;
    return Relate<Msg::CAddUsersToComputerResponse>(
        in, in.GetUserUuids(), in.GetComputerUuid(),
        [&](const auto& users, const std::string& computer, std::int64_t guard, auto& results)
        { m_mapper->AddUsersToComputer(&auditLog, ActingUser(), users, computer, guard, results); });
}

CUsersModule::Ptr<Msg::CRemoveUsersFromComputerResponse> CUsersModule::RemoveUsersFromComputer(
    IAuditLog& auditLog, const Ptr<Msg::CRemoveUsersFromComputerRequest>& request)
{
    const auto& in = *request;
    return Relate<Msg::CRemoveUsersFromComputerResponse>(
        in, in.GetUserUuids(), in.GetComputerUuid(),
        [&](const auto& users, const std::string& computer, std::int64_t guard, auto& results)
        { m_mapper->RemoveUsersFromComputer(&auditLog, ActingUser(), users, computer, guard, results); });
}

CUsersModule::Ptr<Msg::CAddComputersToUserResponse> CUsersModule::AddComputersToUser(
    IAuditLog& auditLog, const Ptr<Msg::CAddComputersToUserRequest>& request)
{
    // The sides change places here: the computers are the many side and the user is the one.
    // Relate sees just a list of uuids and a single one, so the compiler does not notice if the
    // two getters of the wrong side are used.
    const auto& in = *request;
    return Relate<Msg::CAddComputersToUserResponse>(
        in, in.GetComputerUuids(), in.GetUserUuid(),
        [&](const auto& computers, const std::string& user, std::int64_t guard, auto& results)
        { m_mapper->AddComputersToUser(&auditLog, ActingUser(), computers, user, guard, results); });
}

CUsersModule::Ptr<Msg::CRemoveComputersFromUserResponse> CUsersModule::RemoveComputersFromUser(
    IAuditLog& auditLog, const Ptr<Msg::CRemoveComputersFromUserRequest>& request)
{
    // As in AddComputersToUser, the user is the one side; the mapper call expects the list before
    // the single uuid.
    const auto& in = *request;
    return Relate<Msg::CRemoveComputersFromUserResponse>(
        in, in.GetComputerUuids(), in.GetUserUuid(),
        [&](const auto& computers, const std::string& user, std::int64_t guard, auto& results)
        { m_mapper->RemoveComputersFromUser(&auditLog, ActingUser(), computers, user, guard, results); });
}

}  // namespace Brix::Users::Server
