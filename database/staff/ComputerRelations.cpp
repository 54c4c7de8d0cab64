/*
 * Assigns staff users to a computer and takes them off again, giving one result per requested user
 * in request order. Both methods refuse a computer newer than the version guard, index its present
 * relations by staff user, judge the users one by one and store the relations after the last of
 * them. A missing right or relation is only noted in that user's result, whereas an unknown user
 * or a version conflict throws and ends the whole call. Neither method locks the hierarchy itself.
 */
#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <stdexcept>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/Computer.h"
#include "database/staff/RelationIndex.h"
#include "database/staff/StaffAuditEntry.h"
#include "database/staff/UniqueModifier.h"
#include "database/staff/VersionGuard.h"
#include "kernel/module/DatabaseException.h"
#include "messages/catalogue/Users.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Modifier = CStaffUserGroupHierarchy::CUniqueModifier;
using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Message::Users::CRelationOperationResult;
namespace Users = Brix::Common::DataDefinition::Users;

namespace
{
/// The message of a removed assignment: the staff user's and the computer's names.
constexpr std::uint64_t kRemovalMessage = 4294970645;

// The index is the user's position in the request list, counted from 0, so a caller can match
// results to requests: the third uuid gets 2.
std::shared_ptr<CRelationOperationResult> NewResult(std::size_t requestIndex)
{
    auto result = std::make_shared<CRelationOperationResult>();
    result->SetRequestIndex(static_cast<std::int32_t>(requestIndex));
    return result;
}
}  // namespace

void Modifier::AddUsersToComputer(Brix::Common::Module::IAuditLog* auditLog, const UuidList& userUuids,
                                  const std::string& actingUser, std::int64_t versionGuard,
                                  const std::shared_ptr<CComputer>& computer, CTransactionWork& work,
                                  RelationResults& results)
{
    if (IsNewerThanGuard(*computer, versionGuard))
        throw CVersionConflictException("AddUsersToComputer: version conflict in computer");
    CStaffUserToDeviceRelation::Relations relations;
    CStaffUserToDeviceRelation::GetAllByComputer(computer->id, work, relations);
    // All these relations belong to one computer, so the staff user's uuid is enough to find one.
    CRelationIndex index(relations, &CStaffUserToDeviceRelation::userUuid);

    for (std::size_t i = 0; i < userUuids.size(); ++i)
    {
        auto result = NewResult(i);
        const auto user = hierarchy->members.find(ParseUuid(userUuids[i].uuid()));
        if (user == hierarchy->members.end())
            throw std::runtime_error("AddUsersToComputer: user not found");
        const CStaffUser& staffUser = *user->second;
        if (IsNewerThanGuard(staffUser, versionGuard))
            throw CVersionConflictException("AddUsersToComputer: version conflict in users");
        // The acting user needs read and write from one rights entry that covers the staff user.
        // Otherwise this result carries the error, nothing is assigned for the user, and the loop
        // goes on.
        if (!hierarchy->IsUserAuthorizedClassicInternal(actingUser, boost::uuids::to_string(staffUser.uuid)))
            result->SetResult(Users::ERROR_ACCESS_USER);
        else
            index.Assign(staffUser.uuid, result, [&] { return NewStaffRelation(staffUser, *computer); },
                         {staffUser.name, computer->computer_name});
        results.push_back(result);
    }
    // Comes after the loop, so an unknown user or a conflict late in the list throws before this
    // store; results pushed until then stay in the caller's list.
    index.StoreNew(work, actingUser, versionGuard, auditLog);
}

void Modifier::RemoveUsersFromComputer(Brix::Common::Module::IAuditLog* auditLog, const UuidList& userUuids,
                                       const std::string& actingUser, std::int64_t versionGuard,
                                       const std::shared_ptr<CComputer>& computer, CTransactionWork& work,
                                       RelationResults& results)
{
    if (IsNewerThanGuard(*computer, versionGuard))
        throw CVersionConflictException("RemoveUsersFromComputer: version conflict in computer");
    CStaffUserToDeviceRelation::Relations relations;
    CStaffUserToDeviceRelation::GetAllByComputer(computer->id, work, relations);
    const CRelationIndex index(relations, &CStaffUserToDeviceRelation::userUuid);
    // Tested after the guard check, so even an empty list raises the conflict when the computer is
    // newer.
    if (userUuids.empty())
        return;

    // By the staff user's uuid text: a user named twice is removed once.
    std::map<std::string, std::pair<CRelationIndex::RelationPtr, MemberPtr>> removals;
    for (std::size_t i = 0; i < userUuids.size(); ++i)
    {
        const auto user = hierarchy->members.find(ParseUuid(userUuids[i].uuid()));
        if (user == hierarchy->members.end())
            throw std::runtime_error("RemoveUsersFromComputer: user not found");
        if (IsNewerThanGuard(*user->second, versionGuard))
            throw CVersionConflictException("RemoveUsersFromComputer: version conflict in users");
        auto result = NewResult(i);
        const std::string userText = boost::uuids::to_string(user->first);
        const auto relation = index.Find(user->first);
        // Access is tested before the relation, so an acting user without rights gets the access
        // error whether or not the staff user is assigned to the computer.
        if (!hierarchy->IsUserAuthorizedClassicInternal(actingUser, userText))
            result->SetResult(Users::ERROR_ACCESS_USER);
        else if (!relation)
            result->SetResult(Users::ERROR_USER_NOT_IN_GROUP);
        else
        {
            // The mark tells the later Store to delete the row, so it has to be set before the
            // second loop.
            relation->removed = true;
            removals.emplace(userText, std::make_pair(relation, user->second));
            result->SetResult(Users::RELATION_REMOVED);
        }
        results.push_back(result);
    }

    // Reached only when every requested user has been found and has passed the guard. The map's
    // order applies, so audit entries and deletions follow the uuid text and not the request.
    for (const auto& [userText, removal] : removals)
    {
        const auto& [relation, user] = removal;
        AddStaffAuditEntry(auditLog, StaffAuditLabels::kRelationDomain,
                           boost::uuids::to_string(relation->uuid), StaffAuditLabels::kRemoved,
                           kRemovalMessage, {user->name, computer->computer_name});
        // Relations delete their row: the store checks the guard, deletes by
        // the relation's uuid and registers the deletion.
        relation->Store(work, actingUser, versionGuard);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
