/*
 * Brings a domain user's account up to date when he logs in and produces his user context. The
 * directory's group SIDs are matched to mapped groups, the account is found by the user's SID or
 * created, and its relations are made to equal the match. Settings are then read back from those
 * relations and applied, and only after that does the second factor run. Each step reads what the
 * previous one stored through the same transaction work, so the order is fixed. Steps that change
 * rights report it, and the access hierarchies are reloaded once at the end.
 */
#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <set>
#include <stdexcept>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/ProcedureCall.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/BuiltInUuids.h"
#include "database/mappers/securitymanagement/LogInChecks.h"
#include "database/mappers/securitymanagement/SecondFactor.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using BuiltInUuids::kNoHomeGroup;
using BuiltInUuids::kSystemUser;
constexpr std::uint64_t kNoMappedGroupText = 0x40000000b;
/// The auto-logout time that stands for "no enabled group".
constexpr std::int32_t kNoEnabledGroup = 0xffff;
constexpr int kMaxLongSize = 32768;

// The text in angle brackets is an OTL bind declaration: one character parameter with a 1024-byte
// buffer, terminator included.
const ProcedureCall kUsersByComment{"usp_security_users_get_by_comment", ":p1<char[1024]>"};

// Parsed once on first use; C++ guarantees that a local static is initialized only once even when
// several threads arrive together.
const boost::uuids::uuid& NoHomeGroup()
{
    static const boost::uuids::uuid uuid = boost::uuids::string_generator()(kNoHomeGroup);
    return uuid;
}

/// The mapped domain groups of the directory groups, each once, ordered by
/// uuid text.
std::set<std::string> MatchGroups(CTransactionWork& work, const std::vector<std::string>& groupSids)
{
    std::set<std::string> matched;
    std::vector<std::string> uuids;
    for (const std::string& sid : groupSids)
    {
        GetGroupUuidsBySid(work, sid, uuids);
        // The set absorbs repeats, so two directory groups that lead to the same mapped group
        // count once.
        matched.insert(uuids.begin(), uuids.end());
    }
    // Refused before the account is looked up or created, so a user without a mapped group leaves
    // no new record behind.
    if (matched.empty())
        throw Brix::Common::Module::CLocalizedException(
            "UpdateAuthenticatedDomainUser: Domain user is not related to any mapped domain group",
            kNoMappedGroupText);
    return matched;
}

/// The domain users that carry the directory SID.
std::vector<std::string> FindDomainUsers(CTransactionWork& work, const std::string& userSid)
{
    const std::string sql = kUsersByComment.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    stream << userSid;
    std::vector<std::string> uuids;
    while (!stream.eof())
        uuids.push_back(BinaryToUuid(ReadText(stream)));
    return uuids;
}

/// The account of the SID: the first that carries it, or a new one made
/// now with no rights of its own yet.
void LoadOrCreateAccount(CTransactionWork& work, const std::string& login, const std::string& userSid,
                         CSecurityUserRecord& user)
{
    const std::vector<std::string> uuids = FindDomainUsers(work, userSid);
    // When several accounts carry the SID, the first row returned is used and the others are left
    // alone.
    if (!uuids.empty())
    {
        if (!user.Load(work, uuids.front()))
            throw std::runtime_error("UpdateAuthenticatedDomainUser: Domain user does not exist");
        return;
    }
    user.login = login;
    // The SID is kept in the description, while the login is only a label that can change later.
    user.description = userSid;
    user.passwordChangeTime = CurrentUtcTime();
    user.native = false;
    user.homeGroupUuid = NoHomeGroup();
    // Stored at once, because the relations made next copy the user's id and uuid.
    user.Store(work, kSystemUser, -1);
}

/// Keeps one live relation per matched group: drops the others and adds the
/// missing ones. True when anything changed.
bool SynchronizeRelations(CTransactionWork& work, const CSecurityUserRecord& user,
                          std::set<std::string> matched)
{
    const std::string userUuid = boost::uuids::to_string(user.uuid);
    std::vector<SecurityRelationUuids> relations;
    GetGroupsByUser(work, userUuid, relations);
    std::vector<std::string> stale;
    for (const auto& relation : relations)
    {
        // Erasing does two jobs: it tells whether the relation is wanted, and it leaves in the set
        // only the groups still without one. With groups A and B matched and relations to A, A and
        // C, the first A is kept, the second A and C become stale, and B remains to be added.
        if (matched.erase(relation.objectUuid) == 0)
            stale.push_back(relation.relationUuid);
    }
    for (const std::string& uuid : stale)
    {
        CSecurityGroupToUserRecord relation;
        if (!relation.Load(work, uuid))
            throw std::runtime_error(
                "UpdateAuthenticatedDomainUser: Referenced user-group relation does not exist");
        // Relations are marked removed and stored, not deleted from the table.
        relation.removed = true;
        relation.Store(work, kSystemUser, -1);
    }
    // The set is the function's own copy, so the erasing above does not reach the caller's groups.
    for (const std::string& groupUuid : matched)
    {
        CSecurityGroupRecord group;
        if (!group.Load(work, groupUuid))
            throw std::runtime_error("UpdateAuthenticatedDomainUser: Domain group does not exist");
        CSecurityGroupToUserRecord relation;
        relation.firstId = group.id;
        relation.firstUuid = group.uuid;
        relation.secondId = user.id;
        relation.secondUuid = user.uuid;
        relation.Store(work, kSystemUser, -1);
    }
    // Neither container is altered by the loops above, so they still show whether anything was
    // dropped or added.
    return !stale.empty() || !matched.empty();
}

/// What the user's groups give him.
struct GroupSettings
{
    std::int32_t autoLogout = kNoEnabledGroup;
    bool twoFactor = false;
    Brix::Common::DataDefinition::Security::TwoFactorAuthType twoFactorType =
        Brix::Common::DataDefinition::Security::UNDEFINED;
    // Nil means that no group has given a home group yet. With H1 and H2 the result is H1; as soon
    // as one group carries the "no home group" uuid, that one wins, whether it is read before or
    // after H1.
    boost::uuids::uuid home{};
};

GroupSettings ReadGroupSettings(CTransactionWork& work, const CSecurityUserRecord& user)
{
    std::vector<SecurityRelationUuids> relations;
    GetGroupsByUser(work, boost::uuids::to_string(user.uuid), relations);
    GroupSettings settings;
    for (const auto& relation : relations)
    {
        CSecurityGroupRecord group;
        if (!group.Load(work, relation.objectUuid))
            throw std::runtime_error("UpdateAuthenticatedDomainUser: Referenced domain group does not exist");
        if (!group.disabled)
            settings.autoLogout = std::min(settings.autoLogout, group.autoLogoutTimeInMinutes);
        // Disabled groups count here as well. If several groups ask for two-factor authentication,
        // the type of the last one read is used.
        if (group.twoFactorAuthEnabled)
        {
            settings.twoFactor = true;
            settings.twoFactorType = group.twoFactorAuthType;
        }
        // The first group with a home group gives it, unless a later one asks
        // for no particular group; disabled groups count here too.
        if (settings.home.is_nil())
            settings.home = group.homeGroupUuid;
        else if (group.homeGroupUuid == NoHomeGroup())
            settings.home = group.homeGroupUuid;
    }
    return settings;
}

/// Auto-logout and enabled state from the enabled groups: none enabled
/// disables the account. True when that changed the account's rights.
bool ApplyAutoLogout(CTransactionWork& work, CSecurityUserRecord& user, std::int32_t minimum)
{
    if (user.autoLogoutTimeInMinutes == minimum)
    {
        // Equal times settle the matter except at 0, which a disabled account also holds. An
        // account at 0 and disabled whose groups now yield a real 0 must be enabled again.
        if (minimum != 0 || !user.disabled)
            return false;
        user.disabled = false;
    }
    else if (minimum == kNoEnabledGroup)
    {
        // This is the state an earlier pass without an enabled group leaves behind, so repeated
        // log-ins neither store the user nor trigger a reload.
        if (user.autoLogoutTimeInMinutes == 0 && user.disabled)
            return false;
        user.autoLogoutTimeInMinutes = 0;
        user.disabled = true;
    }
    else
    {
        user.autoLogoutTimeInMinutes = minimum;
        user.disabled = false;
    }
    user.Store(work, kSystemUser, -1);
    return true;
}

/// Brings the account in step with its groups and the directory's login;
/// true when its rights may have changed.
bool ApplyGroupSettings(CTransactionWork& work, CSecurityUserRecord& user, const GroupSettings& settings,
                        const std::string& login)
{
    bool structure = ApplyAutoLogout(work, user, settings.autoLogout);
    // Only switches two-factor authentication on. A user who already has it keeps his type, even
    // if the groups now name another.
    if (settings.twoFactor && !user.twoFactorAuthEnabled)
    {
        user.twoFactorAuthEnabled = true;
        user.twoFactorAuthType = settings.twoFactorType;
        user.Store(work, kSystemUser, -1);
    }
    // Accounts are found by SID, so a user renamed in the directory keeps his account and only the
    // login follows. Like the two-factor switch, this does not ask for a reload of the rights.
    if (user.login != login)
    {
        user.login = login;
        user.Store(work, kSystemUser, -1);
    }
    if (user.homeGroupUuid != settings.home)
    {
        user.homeGroupUuid = settings.home;
        user.Store(work, kSystemUser, -1);
        structure = true;
    }
    return structure;
}

}  // namespace

void CSecurityManagementMapper::UpdateAuthenticatedDomainUser(IAuditLog* auditLog, const std::string& login,
                                                              const std::string& userSid,
                                                              const std::vector<std::string>& groupSids,
                                                              const UserPtr& current, TwoFactorHolder& holder,
                                                              const TwoFactorPrepare& prepare,
                                                              UserContextPtr& context)
{
    UserContextPtr made;
    RunFrame({.auditLog = auditLog, .modifierOperation = "Authenticate domain user", .staffLock = true},
             [&](FrameContext& frame)
             {
                 // Drops any context left by an earlier run of this body, so only the current run
                 // can supply one.
                 made.reset();
                 CTransactionWork& work = frame.work;
                 const std::set<std::string> matched = MatchGroups(work, groupSids);
                 CSecurityUserRecord user;
                 LoadOrCreateAccount(work, login, userSid, user);
                 if (auditLog != nullptr)
                     auditLog->AddTargetToLastLog(AuditUuid(user.uuid));
                 bool structure = SynchronizeRelations(work, user, matched);
                 // The call stands to the left of the || on purpose: the other way round, changed
                 // relations would short-circuit it and the group settings would not be applied.
                 structure =
                     ApplyGroupSettings(work, user, ReadGroupSettings(work, user), login) || structure;

                 // Comes after the group settings, because they may just have switched two-factor
                 // authentication on and chosen the type to prepare for.
                 prepare(holder, user.twoFactorAuthType);
                 const bool passed = RunSecondFactor(work, user, holder, current);
                 // Done before the outcome of the second factor is looked at, since relations and
                 // settings have changed whether or not it passed.
                 if (structure)
                     ReloadAccessRights(*frame.modifier, *frame.staff, work);
                 if (!passed)
                 {
                     if (auditLog != nullptr)
                         auditLog->SetLogFailuresOnly();
                     // Returns instead of throwing, so the frame ends normally and the account
                     // changes above are not abandoned through an exception. No context is made.
                     return;
                 }
                 const std::string uuid = boost::uuids::to_string(user.uuid);
                 made = MakeUserContext(uuid, login, true, user.twoFactorAuthEnabled);
                 frame.modifier->AddAclUser(uuid);
                 if (auditLog != nullptr)
                     auditLog->AddUserToLastLog(uuid);
             });
    // Handed over only after the frame has finished. If it throws or the second factor has not
    // passed, the caller's context keeps its previous value.
    if (made)
        context = std::move(made);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
