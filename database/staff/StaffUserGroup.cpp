/*
 * Moves staff user groups between their database rows and memory by calling stored routines on the
 * transaction's connection. Both load paths read a row through ReadGroup, so they share one column
 * order; storing sends the fields in the order of kStoreArguments. The protobuf part of a group
 * travels as one serialized value beside the plain columns. LoadAll also gives each group its
 * change-log guard, which LoadRow does not do.
 */
#include "database/staff/StaffUserGroup.h"

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/staff/StaffRecordSupport.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// The order here is the order in which StoreRow streams its values, so a change to one needs the
// same change in the other.
constexpr const char* kStoreArguments =
    ":uuidId<int>, :uuid<raw[16]>, :parentId<int>, :parentUuid<raw[16]>,:removed<int>, :name<char[1024]>, "
    ":description<char[1024]>, :SID<char[1024]>, :data<raw_long>";
// The smallest long value size a group store allows, whatever its data.
constexpr int kStoreMinLongSize = 16;

// One row of the load routines; NULL columns read as the new record's values.
void ReadGroup(COtlNocommitLobStream& stream, CStaffUserGroup& group)
{
    // Reading into a fresh record keeps old values of `group` from showing through NULL columns,
    // and an exception during the read or the parse leaves `group` as it was.
    CStaffUserGroup row;
    std::string data;
    stream >> row.id >> row.uuid >> row.parentId >> row.parentUuid >> row.removed >> row.name >>
        row.description >> data;
    ParseStaffData(data, row.data, row);
    // Fields not copied here, such as a guard the record already carries, keep their values.
    group.id = row.id;
    group.uuid = row.uuid;
    group.parentId = row.parentId;
    group.parentUuid = row.parentUuid;
    group.removed = row.removed;
    group.name = std::move(row.name);
    group.description = std::move(row.description);
    group.data = std::move(row.data);
}

}  // namespace

std::shared_ptr<const google::protobuf::Message> CStaffUserGroup::GetObjectData() const
{
    auto message = std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationStaffGroupData>();
    message->mutable_static_object_data()->set_name(name);
    message->mutable_static_object_data()->set_description(description);
    message->mutable_parent_group()->set_uuid(boost::uuids::to_string(parentUuid));
    return message;
}

bool CStaffUserGroup::LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid)
{
    const std::string sql =
        GetProcedureCallSql(work.GetDatabaseType(), "usp_staff_group_load", ":p1<raw[16]>");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kStaffReadPieceSize);
    stream << uuid;
    if (stream.eof())
        return false;
    ReadGroup(stream, *this);
    return true;
}

void CStaffUserGroup::StoreRow(CTransactionWork& work)
{
    const std::string serialized = data.SerializeAsString();
    // The limit follows the data of this one row: 300 serialized bytes give 300, while 5 bytes or
    // none give 16.
    const int maxLongSize = std::max(static_cast<int>(serialized.size()), kStoreMinLongSize);
    const std::string sql =
        GetProcedureCallSql(work.GetDatabaseType(), "usp_staff_group_store", kStoreArguments);
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, maxLongSize);
    // The SID column comes from `data`, as the group has no SID field of its own.
    stream << id << uuid << parentId << parentUuid << (removed ? 1 : 0) << name << description << data.sid()
           << serialized;
    stream.close();
}

void CStaffUserGroup::LoadAll(CTransactionWork& work, std::vector<std::shared_ptr<CStaffUserGroup>>& groups)
{
    // Fetched once before the group stream opens, so each row needs only a look-up.
    const StaffRecordGuards guards = LoadGuardsOfType(work, kObjectType);
    const std::string sql = GetProcedureCallSql(work.GetDatabaseType(), "usp_staff_group_load_all", "");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kStaffReadPieceSize);
    while (!stream.eof())
    {
        auto group = std::make_shared<CStaffUserGroup>();
        ReadGroup(stream, *group);
        SetGuardOf(*group, guards, "LoadAll: User group record is missing guard for group ");
        groups.push_back(std::move(group));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
