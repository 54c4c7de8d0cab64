/*
 * Loads and stores staff users through stored procedures, one at a time or in bulk. The details of
 * a user live in its data message; phone, mail, SID and the like are also sent as separate
 * columns, taken from that message at each store. Loading reads back only the message and rebuilds
 * SID from it. All reads go through ReadUser and all writes through WriteUser, so a single user
 * and a bulk run treat the columns alike.
 */
#include "database/staff/StaffUser.h"

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/dialect/SqlHelpers.h"
#include "database/staff/StaffRecordSupport.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// Binding is by position: these 14 placeholders must keep the order in which WriteUser streams its
// values.
constexpr const char* kStoreArguments =
    ":uuidId<int>, :uuid<raw[16]>, :parentId<int>, :parentUuid<raw[16]>,:removed<int>, :name<char[1024]>, "
    ":description<char[1024]>,:phone<char[1024]>, :SID<char[1024]>, :officNameLocation<char[1024]>, "
    ":mail<char[1024]>, :job_title<char[1024]>, :team_name<char[1024]>, :data<raw_long>";
// The largest user data message that a store sends.
constexpr int kStoreMaxLongSize = 32768;
constexpr std::size_t kWriteAllRowsPerRoundTrip = 50;

std::string StoreSql(CTransactionWork& work)
{
    return GetProcedureCallSql(work.GetDatabaseType(), "usp_staff_user_store", kStoreArguments);
}

// The store values in bind order; the SID copy is refreshed from the data.
void WriteUser(COtlNocommitLobStream& stream, CStaffUser& user)
{
    // The message is the source of the SID: a value set only in user.SID is overwritten here and
    // not stored.
    user.SID = user.data.sid();
    const auto& data = user.data;
    stream << user.id << user.uuid << user.parentId << user.parentUuid << (user.removed ? 1 : 0) << user.name
           << user.description << data.phonenumber() << data.sid() << data.officenamelocation() << data.mail()
           << data.jobtitle() << data.teamname() << data.SerializeAsString();
}

// One row of the load routines; NULL columns read as the new record's values.
void ReadUser(COtlNocommitLobStream& stream, CStaffUser& user)
{
    // Reading into a separate row means that a message that fails to parse throws before the
    // caller's user is touched. Only the columns read are copied over, so the user's guard and
    // object version stay as they were.
    CStaffUser row;
    std::string data;
    stream >> row.id >> row.uuid >> row.parentId >> row.parentUuid >> row.removed >> row.name >>
        row.description >> data;
    ParseStaffData(data, row.data, row);
    user.id = row.id;
    user.uuid = row.uuid;
    user.parentId = row.parentId;
    user.parentUuid = row.parentUuid;
    user.removed = row.removed;
    user.name = std::move(row.name);
    user.description = std::move(row.description);
    user.data = std::move(row.data);
    user.SID = user.data.sid();
}

}  // namespace

std::shared_ptr<const google::protobuf::Message> CStaffUser::GetObjectData() const
{
    auto message = std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationStaffUserData>();
    message->mutable_static_object_data()->set_name(name);
    message->mutable_static_object_data()->set_description(description);
    *message->mutable_user_data() = data;
    // The parent is named by uuid text alone, so parentUuid must be set before this is called; the
    // numeric parentId is not passed on.
    message->mutable_parent_group()->set_uuid(boost::uuids::to_string(parentUuid));
    return message;
}

bool CStaffUser::LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid)
{
    const std::string sql =
        GetProcedureCallSql(work.GetDatabaseType(), "usp_staff_user_load", ":p1<raw[16]>");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kStaffReadPieceSize);
    stream << uuid;
    // No row means that the uuid is unknown: the user stays unchanged and the caller gets false.
    if (stream.eof())
        return false;
    ReadUser(stream, *this);
    return true;
}

void CStaffUser::StoreRow(CTransactionWork& work)
{
    COtlNocommitLobStream stream(1, StoreSql(work).c_str(), work.GetConnection(), false, kStoreMaxLongSize);
    WriteUser(stream, *this);
    stream.close();
}

void CStaffUser::LoadAll(CTransactionWork& work, std::vector<std::shared_ptr<CStaffUser>>& users)
{
    // One read covers the guards of all users, which spares a change-log query for each row.
    const StaffRecordGuards guards = LoadGuardsOfType(work, kObjectType);
    const boost::uuids::uuid unguardedParent = ParseUuidText(kUnguardedParentUuid);
    const std::string sql = GetProcedureCallSql(work.GetDatabaseType(), "usp_staff_user_load_all", "");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kStaffReadPieceSize);
    while (!stream.eof())
    {
        auto user = std::make_shared<CStaffUser>();
        ReadUser(stream, *user);
        // Users directly under this parent are left out of the result. The test has to come before
        // the guard lookup, which would throw for a user without a guard entry.
        if (user->parentUuid == unguardedParent)
            continue;
        // A missing guard ends the whole load with an exception; users appended before it remain
        // in the caller's vector.
        SetGuardOf(*user, guards, "LoadAll: User record is missing guard for user ");
        users.push_back(std::move(user));
    }
}

void CStaffUser::WriteAll(CTransactionWork& work, const std::vector<std::shared_ptr<CStaffUser>>& users)
{
    // Without this return an empty list would ask for a stream of 0 rows per round trip.
    if (users.empty())
        return;
    // Rows are sent in groups of at most 50: 7 users give a size of 7, while 120 users give 50 and
    // go out as 50, 50 and 20.
    const int rowsPerRoundTrip = static_cast<int>(std::min(users.size(), kWriteAllRowsPerRoundTrip));
    COtlNocommitLobStream stream(rowsPerRoundTrip, StoreSql(work).c_str(), work.GetConnection(), false,
                                 kStoreMaxLongSize);
    for (const auto& user : users)
        WriteUser(stream, *user);
    // The last group may be only partly filled, such as those 20 rows; closing the stream here
    // sends it while an error can still reach the caller.
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
