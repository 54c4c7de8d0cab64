#include <stdexcept>

#include "database/hierarchy/Computer.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "messages/catalogue/Users.h"

// Assigning staff users to computers and taking them off, from the
// computer's side (several users, one computer) and from the staff user's
// side (several computers, one user). The relations are made by the staff
// modifier; here are the locks, the rights and the look-up of the fixed side.
// A repeated attempt starts from the results the caller passed in.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Mapper = CUserGroupsManagementMapper;
using UserChange = void (CStaffUserGroupHierarchy::CUniqueModifier::*)(
    Brix::Common::Module::IAuditLog*, const CStaffUserGroupHierarchy::CUniqueModifier::UuidList&,
    const std::string&, std::int64_t, const std::shared_ptr<CComputer>&, CTransactionWork&,
    CStaffUserGroupHierarchy::CUniqueModifier::RelationResults&);

/// The steps shared by the two computer-side operations: the use right on
/// the computer (checked before the computer is looked up, so an unknown
/// uuid tells nothing), then the staff modifier's change.
void ChangeUsersOfComputer(Mapper::FrameContext& frame, UserChange change, const char* operation,
                           Brix::Common::Module::IAuditLog* auditLog, const std::string& actingUser,
                           const std::vector<Mapper::Uuid>& users, const std::string& computer,
                           std::int64_t versionGuard, Mapper::RelationResults& results)
{
    frame.groups->AuthorizeUser(actingUser, computer, false, true, false);
    const auto found = frame.groups->GetComputer(computer);
    if (!found)
        throw std::runtime_error(std::string(operation) + ": Computer was not found");
    (frame.staff->*change)(auditLog, users, actingUser, versionGuard, found, frame.work, results);
}

}  // namespace

void CUserGroupsManagementMapper::AddUsersToComputer(IAuditLog* auditLog, const std::string& actingUser,
                                                     const std::vector<Uuid>& users,
                                                     const std::string& computer, std::int64_t versionGuard,
                                                     RelationResults& results)
{
    OutputMark mark(results);
    RunFrame({.auditLog = auditLog, .groupModifierOperation = "Add users to computer"},
             [&](FrameContext& frame)
             {
                 mark.Restore();
                 ChangeUsersOfComputer(frame, &StaffModifier::AddUsersToComputer, "AddUsersToComputer",
                                       auditLog, actingUser, users, computer, versionGuard, results);
             });
}

void CUserGroupsManagementMapper::RemoveUsersFromComputer(IAuditLog* auditLog, const std::string& actingUser,
                                                          const std::vector<Uuid>& users,
                                                          const std::string& computer,
                                                          std::int64_t versionGuard, RelationResults& results)
{
    OutputMark mark(results);
    RunFrame({.auditLog = auditLog, .groupModifierOperation = "Remove users from computer"},
             [&](FrameContext& frame)
             {
                 mark.Restore();
                 ChangeUsersOfComputer(frame, &StaffModifier::RemoveUsersFromComputer,
                                       "RemoveUsersFromComputer", auditLog, actingUser, users, computer,
                                       versionGuard, results);
             });
}

void CUserGroupsManagementMapper::AddComputersToUser(IAuditLog* auditLog, const std::string& actingUser,
                                                     const std::vector<Uuid>& computers,
                                                     const std::string& user, std::int64_t versionGuard,
                                                     RelationResults& results)
{
    OutputMark mark(results);
    RunFrame({.auditLog = auditLog},
             [&](FrameContext& frame)
             {
                 mark.Restore();
                 frame.staff->AuthorizeUser(actingUser, user, true, true);
                 const auto staffUser = frame.staff->LoadUser(user, frame.work);
                 if (!staffUser)
                     throw std::runtime_error("AddComputersToUser: User not found");
                 // The staff modifier opens the group hierarchy's modifier
                 // itself, after the staff one, and keeps it for the work.
                 frame.staff->AddComputersToUser(auditLog, computers, actingUser, versionGuard, staffUser,
                                                 frame.work, results, *m_groupHierarchy);
             });
}

void CUserGroupsManagementMapper::RemoveComputersFromUser(IAuditLog* auditLog, const std::string& actingUser,
                                                          const std::vector<Uuid>& computers,
                                                          const std::string& user, std::int64_t versionGuard,
                                                          RelationResults& results)
{
    OutputMark mark(results);
    RunFrame({.auditLog = auditLog, .groupModifierOperation = "Remove computers from user"},
             [&](FrameContext& frame)
             {
                 mark.Restore();
                 frame.staff->AuthorizeUser(actingUser, user, true, true);
                 if (!frame.staff->LoadUser(user, frame.work))
                     throw std::runtime_error("RemoveComputersFromUser: User not found");
                 StaffModifier::UuidList oneUser(1);
                 oneUser.front().set_uuid(user);
                 for (std::size_t index = 0; index < computers.size(); ++index)
                 {
                     const std::string& computer = computers[index].uuid();
                     frame.groups->AuthorizeUser(actingUser, computer, false, true, false);
                     const auto found = frame.groups->GetComputer(computer);
                     if (!found)
                         throw std::runtime_error("RemoveComputersFromUser: Computer does not exist");
                     const std::size_t before = results.size();
                     frame.staff->RemoveUsersFromComputer(auditLog, oneUser, actingUser, versionGuard, found,
                                                          frame.work, results);
                     // The result for this computer carries its place in the
                     // request, not the user's place in the one-user list.
                     for (std::size_t i = before; i < results.size(); ++i)
                         results[i]->SetRequestIndex(static_cast<std::int32_t>(index));
                 }
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
