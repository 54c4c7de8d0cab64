// Placeholders for the operations whose sources are not yet listed in this
// folder's CMakeLists.txt, so that the library and its users link while the
// operations are written: a section is compiled only while its source list
// there is empty, and each placeholder refuses the call. The file goes once
// both lists are filled.

#include <stdexcept>

#include "database/mappers/usergroups/UserGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

#if defined(BRIX_USERGROUPS_PENDING_OPERATIONS) || defined(BRIX_USERGROUPS_PENDING_SYNCHRONIZATION)
namespace
{

// Compiled when either section is, since both call it. With neither macro defined it would be an
// unused function in an unnamed namespace, which compilers warn about.
[[noreturn]] void NotAvailable(const char* operation)
{
    // The first part is made a std::string because two character pointers cannot be added. For
    // "CreateUsers" the text reads "CUserGroupsManagementMapper::CreateUsers: the operation is not
    // available in this build".
    throw std::logic_error(std::string("CUserGroupsManagementMapper::") + operation +
                           ": the operation is not available in this build");
}

}  // namespace
#endif

#ifdef BRIX_USERGROUPS_PENDING_OPERATIONS

// The parameters have no names because nothing reads them. The result object stays as the caller
// passed it, since the throw comes before anything could fill it.
void CUserGroupsManagementMapper::CreateUsers(IAuditLog*, const std::string&, const std::vector<UserRequest>&,
                                              const std::string&, std::int32_t, CreatedUsers&)
{
    NotAvailable("CreateUsers");
}
// GroupOperations.cpp defines this same method, as it does ModifyUserGroup and MoveUserGroup.
// Building that file together with this section gives duplicate definitions at link time, so the
// macro has to go when the file joins the build.
void CUserGroupsManagementMapper::CreateUserGroup(IAuditLog*, const std::string&, const StaticObjectData&,
                                                  const UserGroupData&, const std::string&,
                                                  StaticObjectIdentification&)
{
    NotAvailable("CreateUserGroup");
}
// Refuses before any lookup, so a caller sees std::logic_error here and not the
// CLocalizedException with a code that the full operation throws for an unknown group.
void CUserGroupsManagementMapper::ModifyUserGroup(IAuditLog*, const std::string&,
                                                  const StaticObjectIdentification&, const StaticObjectData&,
                                                  const UserGroupData&, StaticObjectIdentification&)
{
    NotAvailable("ModifyUserGroup");
}
// The name handed to NotAvailable is a plain literal that no compiler compares with the method, so
// it has to be kept in step by hand when a method is renamed.
void CUserGroupsManagementMapper::ModifyUser(IAuditLog*, const std::string&,
                                             const StaticObjectIdentification&, const StaticObjectData&,
                                             const UserData&, StaticObjectIdentification&)
{
    NotAvailable("ModifyUser");
}
void CUserGroupsManagementMapper::MoveUserGroup(IAuditLog*, const std::string&,
                                                const StaticObjectIdentification&, const std::string&,
                                                StaticObjectIdentification&)
{
    NotAvailable("MoveUserGroup");
}
// Refuses whatever the list holds: an empty one throws as well and does not count as a move with
// nothing to do.
void CUserGroupsManagementMapper::MoveUser(IAuditLog*, const std::string&,
                                           const std::vector<StaticObjectIdentification>&, const std::string&,
                                           std::vector<StaticObjectIdentification>&)
{
    NotAvailable("MoveUser");
}
// RemoveOperations.cpp defines this method and RemoveUser, so the rule on duplicate definitions
// applies to that file too.
void CUserGroupsManagementMapper::RemoveUserGroup(IAuditLog*, const std::string&,
                                                  const StaticObjectIdentification&)
{
    NotAvailable("RemoveUserGroup");
}
void CUserGroupsManagementMapper::RemoveUser(IAuditLog*, const std::string&,
                                             const std::vector<StaticObjectIdentification>&)
{
    NotAvailable("RemoveUser");
}
// This and the three methods after it throw for the whole call. RelationResults receives no entry,
// so a caller cannot look there for an outcome per uuid.
void CUserGroupsManagementMapper::AddUsersToComputer(IAuditLog*, const std::string&, const std::vector<Uuid>&,
                                                     const std::string&, std::int64_t, RelationResults&)
{
    NotAvailable("AddUsersToComputer");
}
void CUserGroupsManagementMapper::RemoveUsersFromComputer(IAuditLog*, const std::string&,
                                                          const std::vector<Uuid>&, const std::string&,
                                                          std::int64_t, RelationResults&)
{
    NotAvailable("RemoveUsersFromComputer");
}
void CUserGroupsManagementMapper::AddComputersToUser(IAuditLog*, const std::string&, const std::vector<Uuid>&,
                                                     const std::string&, std::int64_t, RelationResults&)
{
    NotAvailable("AddComputersToUser");
}
void CUserGroupsManagementMapper::RemoveComputersFromUser(IAuditLog*, const std::string&,
                                                          const std::vector<Uuid>&, const std::string&,
                                                          std::int64_t, RelationResults&)
{
    NotAvailable("RemoveComputersFromUser");
}
// A listener that refuses would abort every store of a computer or staff
// user, so the placeholder lets the change pass.
void CUserGroupsManagementMapper::RegisterChange(CTransactionWork&, std::int32_t, std::int32_t,
                                                 const std::string&, const std::string&, std::int32_t,
                                                 std::int64_t, std::int64_t, const CDatabaseRecord&)
{
}
// Empty for the same reason as RegisterChange: it is told of changes made by others, and a throw
// would reach their transaction.
void CUserGroupsManagementMapper::RegisterChanges(CTransactionWork&, const std::string&,
                                                  const std::vector<StaticObjectChange>&)
{
}

#endif

#ifdef BRIX_USERGROUPS_PENDING_SYNCHRONIZATION

// Has a macro of its own, so synchronization can stay a placeholder while the operations above are
// already built from their sources, or the other way round.
void CUserGroupsManagementMapper::SynchronizeUserGroups(IAuditLog*, const std::string&,
                                                        const SynchronizationItems&, const std::string&,
                                                        std::int32_t, std::int32_t, std::int32_t,
                                                        CreatedUsers&)
{
    NotAvailable("SynchronizeUserGroups");
}
// Differs from the overload above only in the trailing bool. Both need a definition for their
// callers to link, and both report the same name, so the message does not tell which one was
// called.
void CUserGroupsManagementMapper::SynchronizeUserGroups(IAuditLog*, const std::string&,
                                                        const SynchronizationItems&, const std::string&,
                                                        std::int32_t, std::int32_t, std::int32_t,
                                                        CreatedUsers&, bool)
{
    NotAvailable("SynchronizeUserGroups");
}

#endif

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
