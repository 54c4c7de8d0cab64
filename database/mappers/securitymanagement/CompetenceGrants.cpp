#include <boost/uuid/uuid_io.hpp>
#include <set>
#include <stdexcept>

#include "database/mappers/security/CompetenceRecord.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/CompetenceCommon.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "kernel/module/InterModuleException.h"

// Granting permission sets to, and revoking them from, a security group:
// a mapped domain group itself, or the one native group of a native user.
// The acting user needs write access on the user or group and use access on
// every set. A grant is a relation row of its own; a revocation marks every
// live relation of the set to the group removed.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using namespace CompetenceCommon;

constexpr std::uint64_t kDomainGroupNotFoundCode = 0x400000025;
constexpr std::uint64_t kNativeUserNotFoundCode = 0x400000026;
constexpr std::uint64_t kRootNotRevocableCode = 0x40000000F;

/// The refusals of one operation while it finds the group it changes.
struct TargetTexts
{
    const char* domainGroupMissing;
    const char* nativeUserMissing;
    const char* notOneNativeGroup;
    /// Null when the native group's row is not needed.
    const char* nativeGroupMissing;
};

/// The security group an operation grants to or revokes from.
struct Target
{
    /// The user's login or the domain group's name, for the audit detail.
    std::string name;
    /// Uuid text of the user or domain group the request names.
    std::string uuid;
    std::string groupUuid;
    /// Loaded for a domain group, and for a native group when asked.
    CSecurityGroupRecord group;
    std::uint64_t auditDomain = 0;
};

Target ResolveTarget(CTransactionWork& work, bool isDomainGroup, const std::string& requested,
                     const TargetTexts& texts, CSecurityManagementMapper::AffectedUsers& affected)
{
    Target target;
    if (isDomainGroup)
    {
        if (!target.group.Load(work, requested))
            throw CLocalizedException(texts.domainGroupMissing, kDomainGroupNotFoundCode);
        target.name = target.group.name;
        target.uuid = boost::uuids::to_string(target.group.uuid);
        target.groupUuid = target.uuid;
        target.auditDomain = kDomainGroupDomain;
        AppendGroupMembers(work, target.groupUuid, affected);
        return target;
    }

    CSecurityUserRecord user;
    if (!user.Load(work, requested))
        throw CLocalizedException(texts.nativeUserMissing, kNativeUserNotFoundCode);
    target.name = user.login;
    target.uuid = boost::uuids::to_string(user.uuid);
    target.auditDomain = kNativeUserDomain;
    affected.push_back(target.uuid);
    std::vector<SecurityRelationUuids> groups;
    GetGroupsByUser(work, target.uuid, groups);
    if (groups.size() != 1)
        throw std::runtime_error(texts.notOneNativeGroup);
    target.groupUuid = groups.front().objectUuid;
    if (texts.nativeGroupMissing != nullptr && !target.group.Load(work, target.groupUuid))
        throw std::runtime_error(texts.nativeGroupMissing);
    return target;
}

}  // namespace

void CSecurityManagementMapper::GrantCompetencesToUser(IAuditLog* auditLog, const std::string& actingUser,
                                                       bool isDomainGroup, const Uuid& userOrGroup,
                                                       const std::vector<Uuid>& competences,
                                                       AffectedUsers& affected)
{
    static constexpr TargetTexts kTexts{
        "GrantCompetencesToUser: Domain group could not be loaded",
        "GrantCompetencesToUser: Native user does not exist",
        "GrantCompetencesToUser: Native user has not only one native group",
        "GrantCompetencesToUser: Native group could not be loaded",
    };
    RunFrame({.auditLog = auditLog, .modifierOperation = "Grant permission sets", .staffLock = true},
             [&](FrameContext& frame)
             {
                 affected.clear();
                 const Target target =
                     ResolveTarget(frame.work, isDomainGroup, userOrGroup.uuid(), kTexts, affected);
                 const std::int64_t message = isDomainGroup ? kGrantedToGroupMessage : kGrantedToUserMessage;
                 for (const Uuid& requested : competences)
                 {
                     CCompetenceRecord competence;
                     if (!competence.Load(frame.work, requested.uuid()))
                         throw CLocalizedException("GrantCompetencesToUser: Competence could not be loaded",
                                                   kCompetenceNotFoundCode);
                     AddEntry(auditLog, target.auditDomain, userOrGroup.uuid(), kGrantAction, message,
                              {target.name, competence.name});
                     frame.modifier->AuthorizeUser(actingUser, target.uuid, false, false, true);
                     frame.modifier->AuthorizeUser(actingUser, boost::uuids::to_string(competence.uuid),
                                                   false, true, false);
                     // A set granted twice gets a second live relation.
                     CCompetenceToSecurityGroupRecord grant;
                     grant.firstId = competence.id;
                     grant.firstUuid = competence.uuid;
                     grant.secondId = target.group.id;
                     grant.secondUuid = target.group.uuid;
                     grant.Store(frame.work, actingUser, -1);
                 }
                 ReloadAccessRights(*frame.modifier, *frame.staff, frame.work);
             });
}

void CSecurityManagementMapper::RevokeCompetencesFromUser(IAuditLog* auditLog, const std::string& actingUser,
                                                          bool isDomainGroup, const Uuid& userOrGroup,
                                                          const std::vector<Uuid>& competences,
                                                          AffectedUsers& affected)
{
    static constexpr TargetTexts kTexts{
        "RevokeCompetencesFromUser: Domain group does not exist",
        "RevokeCompetencesFromUser: Native user does not exist",
        "RevokeCompetencesFromUser: Native user has not only one native group",
        nullptr,
    };
    RunFrame(
        {.auditLog = auditLog, .modifierOperation = "Revoke permission sets", .staffLock = true},
        [&](FrameContext& frame)
        {
            affected.clear();
            const Target target =
                ResolveTarget(frame.work, isDomainGroup, userOrGroup.uuid(), kTexts, affected);
            const std::int64_t message = isDomainGroup ? kRevokedFromGroupMessage : kRevokedFromUserMessage;
            std::set<std::string> revoked;
            for (const Uuid& requested : competences)
            {
                CCompetenceRecord competence;
                if (!competence.Load(frame.work, requested.uuid()))
                    throw CLocalizedException("RevokeCompetencesFromUser: Competence does not exist",
                                              kCompetenceNotFoundCode);
                const std::string uuid = boost::uuids::to_string(competence.uuid);
                revoked.insert(uuid);
                AddEntry(auditLog, target.auditDomain, userOrGroup.uuid(), kRevokeAction, message,
                         {target.name, competence.name});
                frame.modifier->AuthorizeUser(actingUser, target.uuid, false, false, true);
                frame.modifier->AuthorizeUser(actingUser, uuid, false, true, false);
                if (target.uuid == kRootUser && uuid == kRootCompetence)
                    throw CLocalizedException(
                        "RevokeCompetencesFromUser: Root competence can not be revoked from root user",
                        kRootNotRevocableCode);
            }

            // Every live grant of a named set goes, duplicates included;
            // a set the group does not hold changes nothing.
            std::vector<SecurityRelationUuids> grants;
            GetCompetencesByGroup(frame.work, target.groupUuid, grants);
            for (const auto& grant : grants)
            {
                if (revoked.count(grant.objectUuid) == 0)
                    continue;
                CCompetenceToSecurityGroupRecord relation;
                if (!relation.Load(frame.work, grant.relationUuid))
                    throw std::runtime_error("RevokeCompetencesFromUser: Referenced relation does not exist");
                relation.removed = true;
                relation.Store(frame.work, actingUser, -1);
            }
            ReloadAccessRights(*frame.modifier, *frame.staff, frame.work);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
