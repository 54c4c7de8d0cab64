#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <functional>

#include "database/hierarchy/Computer.h"
#include "database/mappers/PendingNotification.h"
#include "database/mappers/RecordBatch.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/staff/StaffUser.h"
#include "database/staff/StaffUserToDeviceRelation.h"

// An assignment of a staff user to a computer never outlives either end:
// the mapper hears every registered change and, for a removed or deleted
// computer or staff user, deletes its assignments inside the same work.
// Nothing of it is held in memory.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Relations = CStaffUserToDeviceRelation::Relations;

bool IsRemoval(std::int32_t operation)
{
    return operation == ChangeOperation::kRemoved || operation == ChangeOperation::kDeleted;
}

boost::uuids::uuid UuidOfBytes(const std::string& bytes)
{
    boost::uuids::uuid uuid{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), uuid.size()), uuid.begin());
    return uuid;
}

}  // namespace

void CUserGroupsManagementMapper::RegisterChange(CTransactionWork& work, std::int32_t objectType,
                                                 std::int32_t /*objectSubtype*/,
                                                 const std::string& objectUuid, const std::string& userUuid,
                                                 std::int32_t operation, std::int64_t /*previousGuard*/,
                                                 std::int64_t /*newGuard*/, const CDatabaseRecord& /*record*/)
{
    const bool computer = objectType == CComputer::kObjectType;
    if (!IsRemoval(operation) || (!computer && objectType != CStaffUser::kObjectType))
        return;

    std::int32_t objectId = 0;
    m_changesMapper->CreateObjectId(work, UuidOfBytes(objectUuid), objectId);
    Relations relations;
    if (computer)
        CStaffUserToDeviceRelation::GetAllByComputer(objectId, work, relations);
    else
        CStaffUserToDeviceRelation::GetAllByUser(objectId, work, relations);
    // Each deletion is registered in turn; the listener ignores relations.
    for (const auto& relation : relations)
    {
        relation->removed = true;
        relation->Store(work, userUuid, -1);
    }
}

void CUserGroupsManagementMapper::RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                                                  const std::vector<StaticObjectChange>& changes)
{
    std::vector<boost::uuids::uuid> computers;
    std::vector<boost::uuids::uuid> users;
    for (const auto& change : changes)
    {
        const CDatabaseRecord& record = change.record;
        if (!IsRemoval(change.operation))
            continue;
        if (record.GetObjectType() == CComputer::kObjectType)
            computers.push_back(record.uuid);
        else if (record.GetObjectType() == CStaffUser::kObjectType)
            users.push_back(record.uuid);
    }
    if (computers.empty() && users.empty())
        return;

    // One id lookup for every uuid; a uuid listed twice fills its first
    // slot only, so its relations are loaded once.
    std::vector<std::int32_t> computerIds(computers.size(), 0);
    std::vector<std::int32_t> userIds(users.size(), 0);
    ObjectIdTargets targets;
    for (std::size_t i = 0; i < computers.size(); ++i)
        targets.emplace(computers[i], std::ref(computerIds[i]));
    for (std::size_t i = 0; i < users.size(); ++i)
        targets.emplace(users[i], std::ref(userIds[i]));
    m_changesMapper->CreateObjectIds(work, targets);

    Relations relations;
    if (!computers.empty())
        CStaffUserToDeviceRelation::GetAllByComputerIds(relations, computerIds, work);
    if (!users.empty())
        CStaffUserToDeviceRelation::GetAllByUserIds(relations, userIds, work);
    if (relations.empty())
        return;

    // One delete statement and one registration batch for all of them.
    CPendingNotification pending(work, userUuid);
    for (const auto& relation : relations)
    {
        relation->removed = true;
        pending.Add(*relation, -1);
    }
    pending.Send();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
