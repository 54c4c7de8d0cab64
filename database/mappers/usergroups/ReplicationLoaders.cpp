/*
 * Streams staff users and user-to-computer relations out of the database for replication, and
 * loads a single staff group on request. The two bulk loads share one row loop: a reader lambda
 * pulls the columns of a row and builds its protobuf message, then the loop sets the removed flag
 * and calls the callback. The single group load goes through the group's own Load instead and
 * treats an absent group as an error. The callers supply the transaction work and, for the bulk
 * loads, the status object that is reused from row to row.
 */
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/staff/StaffUserGroup.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::DataDefinition::Replication::ReplicationStaffUserData;
using Brix::Common::DataDefinition::Replication::ReplicationStaffUserRelationData;

// The largest long value the bulk reads take.
constexpr int kReplicationMaxLongSize = 32768;

// Copies the raw column bytes into a string, the form handed to BinaryToUuid below; an empty
// column gives an empty string.
std::string BytesOf(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Runs the routine without arguments and hands each row to `read`, which
// returns the row's uuid and message; the status says whether the row is
// marked removed.
template <class Read>
void LoadEveryRow(CTransactionWork& work, const char* routine, const ReplicationObjectCallback& callback,
                  ReplicationStatus& status, Read read)
{
    const std::string sql = GetProcedureCallSql(work.GetDatabaseType(), routine, "");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kReplicationMaxLongSize);
    // A routine that returns no rows ends here at once: the callback is not called and the status
    // keeps what the caller put in it.
    while (!stream.eof())
    {
        boost::uuids::uuid uuid{};
        std::int32_t removed = 0;
        // The reader has to run before the status is set, because it is the reader that fills in
        // the uuid and the removed mark from the row.
        const ReplicationData message = read(stream, uuid, removed);
        // The same status object serves all rows, so a callback that needs the flag later has to
        // copy it. Only the value 1 counts as removed; 0 or any other number is sent as present.
        status.set_is_removed(removed == 1);
        callback(uuid, status, message);
    }
}

}  // namespace

void CUserGroupsManagementMapper::LoadAllStaffUsersForReplication(const ReplicationObjectCallback& callback,
                                                                  CTransactionWork& work,
                                                                  ReplicationStatus& status)
{
    LoadEveryRow(work, "usp_staff_user_load_for_replication", callback, status,
                 [](COtlNocommitLobStream& stream, boost::uuids::uuid& uuid, std::int32_t& removed)
                 {
                     std::vector<std::uint8_t> parent;
                     std::string name;
                     std::string description;
                     std::string data;
                     // The extraction order is the column order of the routine's result, so the
                     // two change together. Here the removed mark is the third column, while in
                     // the relation rows below it is the second.
                     stream >> uuid >> parent >> removed >> name >> description >> data;
                     auto message = std::make_shared<ReplicationStaffUserData>();
                     message->mutable_static_object_data()->set_name(name);
                     message->mutable_static_object_data()->set_description(description);
                     message->mutable_parent_group()->set_uuid(BinaryToUuid(BytesOf(parent)));
                     // Data that does not parse is sent as far as it reads.
                     message->mutable_user_data()->ParsePartialFromString(data);
                     return message;
                 });
}

void CUserGroupsManagementMapper::LoadAllStaffUserRelationsForReplication(
    const ReplicationObjectCallback& callback, CTransactionWork& work, ReplicationStatus& status)
{
    LoadEveryRow(work, "usp_staff_relation_load_for_replication", callback, status,
                 [](COtlNocommitLobStream& stream, boost::uuids::uuid& uuid, std::int32_t& removed)
                 {
                     std::vector<std::uint8_t> user;
                     std::vector<std::uint8_t> computer;
                     stream >> uuid >> removed >> user >> computer;
                     auto message = std::make_shared<ReplicationStaffUserRelationData>();
                     message->mutable_staff_user_uuid()->set_uuid(BinaryToUuid(BytesOf(user)));
                     message->mutable_target_uuid()->set_uuid(BinaryToUuid(BytesOf(computer)));
                     return message;
                 });
}

ReplicationData CUserGroupsManagementMapper::LoadStaffGroupReplicationData(CTransactionWork& work,
                                                                           const ReplicationChange& change)
{
    CStaffUserGroup group;
    // A false return becomes an exception that carries the uuid text, so the caller does not
    // receive an empty group as if it were the requested one.
    if (!group.Load(work, change.object_uuid))
        throw Brix::Common::Database::CReplicationNotFoundException(
            boost::uuids::to_string(change.object_uuid), "LoadStaffGroup: Group does not exist");
    return group.GetObjectData();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
