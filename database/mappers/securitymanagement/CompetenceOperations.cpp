/*
 * Creates, modifies and removes permission sets, each within a frame that supplies the work, the
 * access-rights modifier and the staff data under the staff lock. The steps run from audit detail
 * through the checks to the stores, so a refusal is thrown before anything is written. Modifying
 * and removing also collect the users who hold the set through their groups, and finish by
 * reloading the access rights from the changed rows.
 */
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/mappers/security/CompetenceRecord.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/securitymanagement/CompetenceCommon.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "kernel/module/InterModuleException.h"

// Creating, changing and removing permission sets. The acting user needs
// write access on the set (or, to create one, on the access type of
// permission sets) and may put no right into it that he could not hand out
// himself; the administrator's set stays as it is.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using namespace CompetenceCommon;

constexpr std::uint64_t kRootNotModifiableCode = 0x40000000D;
constexpr std::uint64_t kRootNotRemovableCode = 0x40000000E;

/// Appends the members of every group that holds the permission set.
void AppendUsersOfCompetence(CTransactionWork& work, const boost::uuids::uuid& competence,
                             CSecurityManagementMapper::AffectedUsers& affected)
{
    // The path runs from the set to its groups and on to their members. If group A has users 1 and
    // 2 and group B has user 2, `affected` gains 1, 2, 2; duplicates are not filtered out.
    std::vector<SecurityRelationUuids> grants;
    GetGroupsByCompetence(work, competence, grants);
    for (const auto& grant : grants)
        AppendGroupMembers(work, grant.objectUuid, affected);
}

}  // namespace

void CSecurityManagementMapper::CreateCompetence(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectData& data,
                                                 const std::vector<AccessRight>& rights,
                                                 StaticObjectIdentification& created)
{
    RunFrame({.auditLog = auditLog, .modifierOperation = "Create permission set", .staffLock = true},
             [&](FrameContext& frame)
             {
                 // No entry is opened here: the detail goes to the log's latest entry, and goes
                 // there before the checks so that a refused creation is still described.
                 SetDetail(auditLog, kCreatedMessage, {data.name()});
                 frame.modifier->AuthorizeUser(actingUser, kPermissionSetsAccessType, false, false, true);
                 // Must stay ahead of Store, as it is what keeps the acting user from building a
                 // set with rights beyond his own.
                 CheckAccessRights(*frame.modifier, *frame.staff, actingUser, rights);

                 CCompetenceRecord competence;
                 competence.name = data.name();
                 competence.description = data.description();
                 competence.rights = rights;
                 competence.Store(frame.work, actingUser, -1);
                 competence.WriteUuidTo(created);
                 // Reads the uuid that WriteUuidTo has just put into `created`, so the two lines
                 // cannot change places.
                 SetTarget(auditLog, created.uuid().uuid());
                 // A new set reaches no user yet: the access lists stay.
             });
}

void CSecurityManagementMapper::ModifyCompetence(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectIdentification& identification,
                                                 const StaticObjectData& data,
                                                 const std::vector<AccessRight>& rights,
                                                 StaticObjectIdentification& stored, AffectedUsers& affected)
{
    RunFrame({.auditLog = auditLog, .modifierOperation = "Modify permission set", .staffLock = true},
             [&](FrameContext& frame)
             {
                 // The collecting helpers only append, so the list is emptied first to keep users
                 // of an earlier call out of it. It is emptied even when the change is then
                 // refused.
                 affected.clear();
                 const std::string& requested = identification.uuid().uuid();
                 CCompetenceRecord competence;
                 if (!competence.Load(frame.work, requested))
                     throw CLocalizedException("ModifyCompetence: Competence does not exist",
                                               kCompetenceNotFoundCode);
                 // Opened only once the set is known to exist; the detail set next belongs to this
                 // entry.
                 AddEntry(auditLog, kPermissionSetDomain, requested, kModifyAction);
                 // Compares with the stored name, so it has to run before the new name is assigned
                 // below. "Agents" saved again as "Agents" is logged as modified with one name;
                 // saved as "Supervisors" it is logged as renamed with both.
                 if (competence.name == data.name())
                     SetDetail(auditLog, kModifiedMessage, {competence.name});
                 else
                     SetDetail(auditLog, kRenamedMessage, {competence.name, data.name()});

                 // Taken from the loaded row rather than from the request, so the comparison with
                 // the administrator's set does not depend on how the caller spelled the uuid.
                 const std::string uuid = boost::uuids::to_string(competence.uuid);
                 frame.modifier->AuthorizeUser(actingUser, uuid, false, false, true);
                 // Follows the check of the right, so a user without write access gets that
                 // refusal first; with write access, the administrator's set is still refused.
                 if (uuid == kRootCompetence)
                     throw CLocalizedException("ModifyCompetence: Root competence can not be modified",
                                               kRootNotModifiableCode);
                 // The whole new list is passed, not just what was added to the stored rights.
                 CheckAccessRights(*frame.modifier, *frame.staff, actingUser, rights);

                 competence.name = data.name();
                 competence.description = data.description();
                 // The new list replaces the old one: a right missing from it is taken from the
                 // set.
                 competence.rights = rights;
                 // The caller's guard goes along, so that a set changed since the caller read it
                 // is not silently overwritten.
                 competence.Store(frame.work, actingUser, identification.versionguard());
                 competence.WriteUuidTo(stored);

                 // A modification leaves the grants alone, so the holders are the same before and
                 // after the store.
                 AppendUsersOfCompetence(frame.work, competence.uuid, affected);
                 // Comes after Store and uses the same work, so the reload is based on the new
                 // rights.
                 ReloadAccessRights(*frame.modifier, *frame.staff, frame.work);
             });
}

void CSecurityManagementMapper::RemoveCompetence(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectIdentification& identification,
                                                 AffectedUsers& affected)
{
    RunFrame({.auditLog = auditLog, .modifierOperation = "Remove permission set", .staffLock = true},
             [&](FrameContext& frame)
             {
                 affected.clear();
                 CCompetenceRecord competence;
                 if (!competence.Load(frame.work, identification.uuid().uuid()))
                     throw CLocalizedException("RemoveCompetence: Competence does not exist",
                                               kCompetenceNotFoundCode);
                 // Waits for the load because the name comes from the stored row, yet still
                 // precedes the checks.
                 SetDetail(auditLog, kRemovedMessage, {competence.name});

                 const std::string uuid = boost::uuids::to_string(competence.uuid);
                 frame.modifier->AuthorizeUser(actingUser, uuid, false, false, true);
                 if (uuid == kRootCompetence)
                     throw CLocalizedException("RemoveCompetence: Root competence can not be removed",
                                               kRootNotRemovableCode);

                 // The grants go with the set; each is held to the set's
                 // guard, so a grant changed after the caller read the set
                 // refuses the removal.
                 const std::int64_t guard = identification.versionguard();
                 std::vector<SecurityRelationUuids> grants;
                 // The grants are the only link from the set to its users, so they are listed
                 // before the loop marks them removed.
                 GetGroupsByCompetence(frame.work, competence.uuid, grants);
                 for (const auto& grant : grants)
                 {
                     AppendGroupMembers(frame.work, grant.objectUuid, affected);
                     CCompetenceToSecurityGroupRecord relation;
                     // The relation was listed a moment ago, so its absence is an inconsistency in
                     // the data and not a wrong request; hence the plain runtime error without a
                     // code.
                     if (!relation.Load(frame.work, grant.relationUuid))
                         throw std::runtime_error("RemoveCompetence: Referenced relation does not exist");
                     relation.removed = true;
                     relation.Store(frame.work, actingUser, guard);
                 }
                 competence.removed = true;
                 // The set's own row follows its grants under the same guard: with two grants and
                 // guard 7, three rows are stored, each with 7. A set granted to no group skips
                 // the loop and only this row is written.
                 competence.Store(frame.work, actingUser, guard);
                 // Runs last so that the rebuilt rights no longer count the set or its grants.
                 ReloadAccessRights(*frame.modifier, *frame.staff, frame.work);
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
