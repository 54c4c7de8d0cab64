// The home group of a console user or of a mapped domain group (with every
// member): the static group in which the objects they create are placed.

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/BuiltInUuids.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;

using BuiltInUuids::kNoHomeGroup;
using BuiltInUuids::kRootUser;
// Error codes carried by the refusals below, next to their message texts.
constexpr std::uint64_t kGroupNotFound = 0x400000018;
constexpr std::uint64_t kDomainGroupMissing = 0x400000025;
constexpr std::uint64_t kUserMissing = 0x400000026;
constexpr std::uint64_t kAdministratorHomeGroup = 0x40000002a;
// Message ids of the audit detail: the first is filled with a user's login, the second with a
// domain group's name.
constexpr std::int64_t kUserDetail = 0x10000041d;
constexpr std::int64_t kGroupDetail = 0x100000422;

/// The new home group: "no home group" as it is, anything else must be a
/// static group of the hierarchy.
boost::uuids::uuid ResolveHomeGroup(const CHierarchyMap::CUniqueModifier& modifier, const std::string& text)
{
    // Tested before the lookup, so "no home group" is accepted without having to be a group of the
    // hierarchy. The comparison is by text: only the constant's exact spelling takes this way, and
    // everything else goes through GetGroup.
    if (text != kNoHomeGroup)
    {
        const auto group = modifier.GetGroup(text);
        // A dynamic group is refused with the same message and code as a missing one.
        if (!group || CHierarchyMap::IsDynamic(group->objectType))
            throw CLocalizedException("ModifyHomeGroup: Specified group was not found", kGroupNotFound);
        return group->uuid;
    }
    return ParseUuid(text);
}

// Adds the name to the last log entry; without a log it does nothing, so callers need no null
// check.
void AddDetail(CSecurityManagementMapper::IAuditLog* auditLog, std::int64_t message, const std::string& name)
{
    if (auditLog != nullptr)
        auditLog->AddDetailToLastLog(FormatAuditDetail(message, {name}));
}

}  // namespace

// Resolves the new home group first, so a bad group is reported before a missing user or domain
// group. Both branches then load, note the name for the audit, check rights, and only after that
// change the record.
void CSecurityManagementMapper::ModifyHomeGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                bool isDomainGroup, const Uuid& userOrGroup,
                                                const Uuid& homeGroup, StaticObjectIdentification& stored)
{
    FrameOptions options;
    options.auditLog = auditLog;
    options.modifierOperation = "Modify home group";
    // The body hands frame.staff to ReloadAccessRights at its end.
    options.staffLock = true;
    RunFrame(
        options,
        [&](FrameContext& frame)
        {
            CHierarchyMap::CUniqueModifier& modifier = *frame.modifier;
            CTransactionWork& work = frame.work;
            const boost::uuids::uuid group = ResolveHomeGroup(modifier, homeGroup.uuid());
            const std::string& object = userOrGroup.uuid();
            if (isDomainGroup)
            {
                CSecurityGroupRecord record;
                // A native group is refused as if it did not exist; only mapped domain groups
                // pass.
                if (!record.Load(work, object) || record.native)
                    throw CLocalizedException("ModifyHomeGroup: Domain group does not exist",
                                              kDomainGroupMissing);
                // Written ahead of the two checks below, so the log already names the group when
                // one of them refuses.
                AddDetail(auditLog, kGroupDetail, record.name);
                modifier.AuthorizeUser(actingUser, object, false, false, true);
                modifier.CheckHomeGroup(actingUser, homeGroup.uuid());
                record.homeGroupUuid = group;
                // The caller passes no version guard to this operation, so -1 stands in its place.
                record.Store(work, actingUser, -1);
                record.WriteUuidTo(stored);

                // Each user record holds a home group of its own, so the members have to be
                // rewritten one by one. A domain group with three members takes four stores: the
                // group and three users.
                std::vector<SecurityRelationUuids> members;
                GetUsersByGroup(work, object, members);
                for (const SecurityRelationUuids& member : members)
                {
                    CSecurityUserRecord user;
                    // A relation that points to no user is inconsistent data rather than a wrong
                    // request, hence the plain runtime_error without a code.
                    if (!user.Load(work, member.objectUuid))
                        throw std::runtime_error("ModifyHomeGroup: Referenced domain user does not exist");
                    user.homeGroupUuid = group;
                    user.Store(work, actingUser, -1);
                }
            }
            else
            {
                CSecurityUserRecord record;
                // The native flag is not looked at here, so a single domain user can be given a
                // home group as well.
                if (!record.Load(work, object))
                    throw CLocalizedException("ModifyHomeGroup: User does not exist", kUserMissing);
                AddDetail(auditLog, kUserDetail, record.login);
                modifier.AuthorizeUser(actingUser, object, false, false, true);
                modifier.CheckHomeGroup(actingUser, homeGroup.uuid());
                // Compares the loaded record's uuid, so the spelling of the uuid in the request
                // plays no part. It follows the authorization, so a caller without rights gets
                // that refusal first.
                if (boost::uuids::to_string(record.uuid) == kRootUser)
                    throw CLocalizedException(
                        "ModifyHomeGroup: Home group cannot be changed for built-in administrator user",
                        kAdministratorHomeGroup);
                record.homeGroupUuid = group;
                record.Store(work, actingUser, -1);
                record.WriteUuidTo(stored);
            }
            // Runs after the stores of either branch and in the same work, so that the rights are
            // rebuilt from the new rows.
            ReloadAccessRights(modifier, *frame.staff, work);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
