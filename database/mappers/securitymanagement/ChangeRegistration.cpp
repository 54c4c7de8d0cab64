// The mapper as listener of every registered change of a static object: it
// keeps each object's placement in its access group in step, refuses changes
// the acting user may not write, and keeps a static group that is some
// account's home group from being removed.

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/AccessTypes.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/SubtypeAccessType.h"
#include "database/mappers/securitymanagement/PlacementRows.h"
#include "database/mappers/securitymanagement/PlacementStatements.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;

constexpr const char* kPrefix = "CSecurityManagementMapper::RegisterChange(): ";
constexpr std::uint64_t kHomeGroupInUse = 0x0000000400000028;

constexpr std::int32_t kStaticGroup = 10;
constexpr std::int32_t kStaffGroup = 111;
constexpr std::int32_t kReportTemplate = 90;

/// Kinds that are never placed in an access group: groups and computers
/// (the hierarchy itself), staff objects, relations and dashboards.
constexpr std::int32_t kTypesWithoutPlacement[] = {10, 70, 11, 111, 110, 112, 22, 24, 81,
                                                   82, 83, 85, 84,  54,  51,  52, 53, 92};

bool IsRemoval(std::int32_t operation)
{
    return operation == ChangeOperation::kRemoved || operation == ChangeOperation::kDeleted;
}

bool IsPlaced(std::int32_t objectType)
{
    return std::find(std::begin(kTypesWithoutPlacement), std::end(kTypesWithoutPlacement), objectType) ==
           std::end(kTypesWithoutPlacement);
}

std::string RefusalStart(const std::string& user, std::int32_t objectType, std::int32_t objectSubtype)
{
    return std::string(kPrefix) + "User " + user + " is not authorized to access object of type " +
           std::to_string(objectType) + ", subtype " + std::to_string(objectSubtype);
}

/// A static group that a live user or a live domain-mapped group has as
/// home group stays.
void RefuseWhileHomeGroup(CTransactionWork& work, const std::string& group)
{
    const auto refuse = [&](const char* holders)
    {
        throw CLocalizedException(std::string(kPrefix) + "Static group " + UuidBytesToText(group) +
                                      " is used as home group for some " + holders + ".",
                                  kHomeGroupInUse);
    };
    if (SelectFirstInteger(work, PlacementSql::kUsersWithHomeGroup, group).value_or(0) != 0)
        refuse("users");
    if (SelectFirstInteger(work, PlacementSql::kDomainGroupsWithHomeGroup, group).value_or(0) != 0)
        refuse("domain mapped groups");
}

void DeleteRightsOnGroup(CTransactionWork& work, const std::string& group)
{
    RunWithUuid(work, PlacementSql::DeleteRightsOnObject(work.GetDatabaseType()), group);
}

/// Asks for write on the object unless the work's access check is waived
/// for this change.
void CheckWriteOnObject(CHierarchyMap& hierarchy, CTransactionWork& work, std::int32_t objectType,
                        std::int32_t objectSubtype, const std::string& object, const std::string& user,
                        const char* change)
{
    if (!CSecurityManagementMapper::TestAndSetAccessCheck(work))
        return;
    const std::string text = UuidBytesToText(object);
    if (!hierarchy.IsUserAuthorized(work, user, text, false, false, true))
        throw CSecurityException(RefusalStart(user, objectType, objectSubtype) + " and uuid " + text +
                                 " for write (" + change + ")");
}

/// Asks for write on one of the access types that govern a new object of
/// the type and subtype, unless the work's access check is waived.
void CheckRightToCreate(CHierarchyMap& hierarchy, CTransactionWork& work, std::int32_t objectType,
                        std::int32_t objectSubtype, const std::string& user)
{
    if (!CSecurityManagementMapper::TestAndSetAccessCheck(work))
        return;
    std::vector<std::string> required =
        GetAccessTypesForObject(hierarchy.accessTypeCatalogue, objectType, objectSubtype);
    if (std::string own = GetSubtypeAccessType(objectType, objectSubtype); !own.empty())
        required.push_back(std::move(own));
    for (const std::string& accessType : required)
        if (hierarchy.IsUserAuthorized(work, user, accessType, false, false, true))
            return;
    throw CSecurityException(RefusalStart(user, objectType, objectSubtype) + " for write (create)");
}

/// The category of a report template, as stored bytes.
std::string CategoryOfTemplate(CTransactionWork& work, const std::string& reportTemplate)
{
    const auto category = SelectFirstBytes(work, PlacementSql::kTemplateCategory, reportTemplate);
    if (!category)
        throw std::runtime_error(std::string(kPrefix) + "Cannot find template_uuid " +
                                 UuidBytesToText(reportTemplate) + " in tbl_report_templates.");
    return *category;
}

/// The uuid text of the group where a report template's category is placed.
std::string GroupOfCategory(CTransactionWork& work, const std::string& category)
{
    const auto group = SelectFirstBytes(work, PlacementSql::kGroupOfObject, category);
    if (!group)
        throw std::runtime_error(std::string(kPrefix) + "Cannot find object_uuid " +
                                 UuidBytesToText(category) + " in tbl_objects_placement.");
    return UuidBytesToText(*group);
}

/// A modified report template moves to the group of its category when it
/// lies elsewhere.
void FollowTemplateCategory(CHierarchyMap& hierarchy, CTransactionWork& work,
                            const std::string& reportTemplate)
{
    const auto category =
        SelectFirstIntegerAndBytes(work, PlacementSql::kCategoryPlacementOfTemplate, reportTemplate);
    const std::int32_t templateGroupId =
        SelectFirstInteger(work, PlacementSql::kGroupIdOfObject, reportTemplate).value_or(-1);
    if (!category || category->first == -1 || category->first == templateGroupId)
        return;
    MovePlacement(work, category->first, category->second, reportTemplate);
    hierarchy.RequestAclRebuild(work, {});
}

}  // namespace

std::int32_t CSecurityManagementMapper::GetIdForUuid(CTransactionWork& work, const std::string& uuid)
{
    const auto id = SelectFirstInteger(work, PlacementSql::kObjectIdByUuid, UuidToBinary(uuid));
    if (!id)
        throw std::runtime_error("CSecurityManagementMapper::GetIdForUuid(): Cannot find object_uuid " +
                                 uuid + " in tbl_static_object_id.");
    return *id;
}

void CSecurityManagementMapper::RegisterChange(CTransactionWork& work, std::int32_t objectType,
                                               std::int32_t objectSubtype, const std::string& objectUuid,
                                               const std::string& userUuid, std::int32_t operation,
                                               std::int64_t /*previousGuard*/, std::int64_t /*newGuard*/,
                                               const CDatabaseRecord& /*record*/)
{
    // A removed static group hands its objects to the root group and takes
    // the rights granted on it along; a removed staff group only the rights.
    if (objectType == kStaticGroup && IsRemoval(operation))
    {
        RefuseWhileHomeGroup(work, objectUuid);
        const std::int32_t rootId = GetIdForUuid(work, CHierarchyMap::kRootStaticGroup);
        MoveGroupPlacements(work, rootId, UuidToBinary(CHierarchyMap::kRootStaticGroup), objectUuid);
        DeleteRightsOnGroup(work, objectUuid);
    }
    else if (objectType == kStaffGroup && IsRemoval(operation))
        DeleteRightsOnGroup(work, objectUuid);

    if (!IsPlaced(objectType))
        return;
    CHierarchyMap& hierarchy = *m_accessHierarchy;
    if (operation == ChangeOperation::kCreated)
    {
        // A report template goes where its category is; anything else to the
        // acting user's home group for its kind.
        std::optional<std::string> category;
        if (objectType == kReportTemplate)
            category = CategoryOfTemplate(work, objectUuid);
        CheckRightToCreate(hierarchy, work, objectType, objectSubtype, userUuid);
        const std::string group =
            category ? GroupOfCategory(work, *category)
                     : hierarchy.GetHomeGroup(work, userUuid, std::nullopt, objectType, objectSubtype);
        const std::int32_t groupId = GetIdForUuid(work, group);
        const std::string objectText = UuidBytesToText(objectUuid);
        const std::int32_t objectId = GetIdForUuid(work, objectText);
        InsertPlacement(work, objectId, objectUuid, objectType, objectSubtype, groupId, UuidToBinary(group));
        hierarchy.RequestAclRebuild(work, objectText);
    }
    else if (operation == ChangeOperation::kModified)
    {
        CheckWriteOnObject(hierarchy, work, objectType, objectSubtype, objectUuid, userUuid, "modify");
        if (objectType == kReportTemplate)
            FollowTemplateCategory(hierarchy, work, objectUuid);
    }
    else if (IsRemoval(operation))
    {
        CheckWriteOnObject(hierarchy, work, objectType, objectSubtype, objectUuid, userUuid, "remove");
        RunWithUuid(work, PlacementSql::DeletePlacement(work.GetDatabaseType()), objectUuid);
        hierarchy.RequestAclRebuild(work, {});
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
