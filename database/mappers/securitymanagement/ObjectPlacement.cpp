// Moving objects between static groups on an administrator's request: each
// object with the objects that belong to it (a category's templates, a
// server task's triggers, a user's groups, a domain group's users).

#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/mappers/securitymanagement/PlacementRows.h"
#include "database/mappers/securitymanagement/PlacementStatements.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using Brix::Common::Module::IAuditLog;

constexpr std::uint64_t kGroupNotFound = 0x0000000400000018;
constexpr std::uint64_t kObjectNotFound = 0x000000040000002B;
constexpr std::int64_t kMovedMessage = 0x0000000100000474;
constexpr IAuditLog::TextId kModifyAction = 0x0710000000000449;

// Object types that need special handling here: the first two and the server task bring other
// objects along, the trigger and the template are the audited dependants, and the category brings
// its templates.
constexpr std::int32_t kSecurityUser = 20;
constexpr std::int32_t kSecurityGroup = 21;
constexpr std::int32_t kServerTask = 40;
constexpr std::int32_t kServerTrigger = 60;
constexpr std::int32_t kReportTemplate = 90;
constexpr std::int32_t kReportTemplatesCategory = 91;

// Pairs an object type with the text id under which the audit log files entries about it.
struct AuditDomain
{
    std::int32_t objectType;
    std::int64_t domain;
};

// Searched from the front, so the order is free, but each type may appear only once: a second
// entry would never be reached. Type 40, a server task, yields 0x07100000000004B2.
constexpr AuditDomain kAuditDomains[] = {
    {20, 0x0710000000000457}, {21, 0x0710000000000456}, {23, 0x0710000000000455},  {30, 0x071000000000045A},
    {31, 0x0710000000000458}, {32, 0x0710000000000459}, {40, 0x07100000000004B2},  {50, 0x07100000000004B0},
    {60, 0x07100000000004B3}, {71, 0x0710000000000454}, {80, 0x071000000000045B},  {90, 0x071000000000045C},
    {91, 0x071000000000045D}, {92, 0x071000000000045E}, {120, 0x07100000000005BA},
};

/// The audit domain of an object type; -1 for a type without one.
std::int64_t AuditDomainOf(std::int32_t objectType)
{
    for (const AuditDomain& entry : kAuditDomains)
        if (entry.objectType == objectType)
            return entry.domain;
    return -1;
}

/// One move as the audit log records it; nothing without a log.
void AuditMove(IAuditLog* auditLog, std::int64_t domain, const std::string& object,
               const std::string& groupPath)
{
    if (auditLog == nullptr)
        return;
    // The domain is used twice, as the heading of the entry and as a symbol inside the detail
    // text, where the path of the target group follows it.
    auditLog->AddLog(static_cast<IAuditLog::TextId>(domain), object, kModifyAction,
                     FormatAuditDetail(kMovedMessage, {AuditSymbol{domain}, groupPath}));
}

/// The uuid texts of the objects that move with an object of the type; the
/// templates of a category and the triggers of a server task are audited
/// and must be writable too.
std::vector<std::string> CollectDependants(CTransactionWork& work, CHierarchyMap::CUniqueModifier& modifier,
                                           IAuditLog* auditLog, const std::string& user,
                                           std::int32_t objectType, const std::string& object,
                                           const std::string& groupPath)
{
    const char* sql = nullptr;
    // Stays -1 for dependants that move without an audit entry and without a rights check of their
    // own.
    std::int32_t audited = -1;
    switch (objectType)
    {
        case kReportTemplatesCategory:
            sql = PlacementSql::kLiveTemplatesOfCategory;
            audited = kReportTemplate;
            break;
        case kServerTask:
            sql = PlacementSql::kTriggersOfServerTask;
            audited = kServerTrigger;
            break;
        // Neither this case nor the next sets audited: the groups or users simply follow the
        // object whose move was authorized.
        case kSecurityUser:
            sql = PlacementSql::kGroupsOfNativeUser;
            break;
        case kSecurityGroup:
            sql = PlacementSql::kUsersOfDomainGroup;
            break;
        default:
            // Objects of other types move alone.
            return {};
    }
    std::vector<std::string> dependants;
    // The database side works with binary uuids, while the audit, the rights check and the
    // returned list use the text form, hence the conversion both ways.
    for (const std::string& bytes : SelectAllBytes(work, sql, UuidToBinary(object)))
    {
        const std::string dependant = UuidBytesToText(bytes);
        if (audited != -1)
        {
            // Entry first and check second, the same order as for the main object.
            AuditMove(auditLog, AuditDomainOf(audited), dependant, groupPath);
            modifier.AuthorizeUser(user, dependant, false, false, true);
        }
        dependants.push_back(dependant);
    }
    return dependants;
}

}  // namespace

// Moves each listed object, with its dependants, into one static group. The group is resolved once
// for the whole list, and any refusal leaves the frame by exception, ending the loop at that
// object. An empty list still needs a valid group and still reaches MarkSecurityChanged.
void CSecurityManagementMapper::ModifyObjectPlacement(IAuditLog* auditLog, const std::string& actingUser,
                                                      const std::vector<StaticObjectIdentification>& objects,
                                                      const StaticObjectIdentification& targetGroup)
{
    FrameOptions options;
    options.auditLog = auditLog;
    options.modifierOperation = "Modify object placement";
    RunFrame(options,
             [&](FrameContext& frame)
             {
                 CHierarchyMap::CUniqueModifier& modifier = *frame.modifier;
                 const std::string& target = targetGroup.uuid().uuid();
                 const auto group = modifier.GetGroup(target);
                 // A dynamic group cannot hold placed objects, so it is refused like a missing
                 // one.
                 if (!group || CHierarchyMap::IsDynamic(group->objectType))
                     throw CLocalizedException("ModifyObjectPlacement: Specified group was not found",
                                               kGroupNotFound);
                 const std::string groupPath = modifier.GetGroupPath(target);
                 // The 16 raw bytes of the uuid, the form MovePlacement is given, as opposed to
                 // the text in target.
                 const std::string groupUuid(group->uuid.begin(), group->uuid.end());

                 for (const StaticObjectIdentification& identification : objects)
                 {
                     const std::string& object = identification.uuid().uuid();
                     // One query serves two ends: an empty result means that the object is
                     // unknown, and otherwise the type selects the audit domain and the
                     // dependants.
                     const auto objectType = SelectFirstInteger(frame.work, PlacementSql::kTypeOfPlacedObject,
                                                                UuidToBinary(object));
                     if (!objectType)
                         throw CLocalizedException("ModifyObjectPlacement: Specified object was not found",
                                                   kObjectNotFound);
                     // The entry is written before the rights are checked, so
                     // that a refused move is audited too.
                     AuditMove(auditLog, AuditDomainOf(*objectType), object, groupPath);
                     // The acting user needs the right on both ends of the move, the object and
                     // the target group.
                     modifier.AuthorizeUser(actingUser, object, false, false, true);
                     modifier.AuthorizeUser(actingUser, target, false, false, true);
                     // Collected before the first placement changes, so a refused dependant stops
                     // the move before this object's own row is touched.
                     const std::vector<std::string> dependants = CollectDependants(
                         frame.work, modifier, auditLog, actingUser, *objectType, object, groupPath);

                     // A category with two templates takes three moves and three audit entries; a
                     // native user with one group takes two moves but a single entry, because
                     // groups are not audited.
                     MovePlacement(frame.work, group->id, groupUuid, UuidToBinary(object));
                     for (const std::string& dependant : dependants)
                         MovePlacement(frame.work, group->id, groupUuid, UuidToBinary(dependant));
                 }
                 // Once for the whole list, after the last move, since every placement changed
                 // above can alter who has rights on an object.
                 modifier.MarkSecurityChanged();
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
