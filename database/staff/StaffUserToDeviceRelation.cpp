/*
 * Loads and stores the relations between staff users and computers. Single-row and bulk writes
 * share one statement and one function that streams the values. The bulk reads turn each row into
 * a relation through MakeRelation, which attaches the change-log guard, while LoadRow fills the
 * record without one. Look-ups for one id call a stored routine; look-ups for many ids put them in
 * a temporary table and select against it.
 */
#include "database/staff/StaffUserToDeviceRelation.h"

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/TemporaryTable.h"
#include "database/dialect/SqlHelpers.h"
#include "database/staff/StaffRecordSupport.h"
#include "database/staff/StaffRelationRows.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// WriteRelation must stream its values in exactly this order; note that each uuid precedes its id
// for the user and the computer, while the relation's own id comes first.
constexpr const char* kStoreArguments =
    ":uuidId<int>, :uuid<raw[16]>,:removed<int>, :userUuid<raw[16]>, :userId<int>, :computerUuid<raw[16]>, "
    ":computerId<int>";
// A relation has no long values; its uuids are 16 bytes.
constexpr int kStoreMaxLongSize = 16;
constexpr int kWriteAllRowsPerRoundTrip = 10;
constexpr int kIdsPerRoundTrip = 100;

// StoreRow and WriteAll both take their statement from here, so the two cannot differ in routine
// or arguments.
std::string StoreSql(CTransactionWork& work)
{
    return GetProcedureCallSql(work.GetDatabaseType(), "usp_staff_relation_store", kStoreArguments);
}

void WriteRelation(COtlNocommitLobStream& stream, const CStaffUserToDeviceRelation& relation)
{
    stream << relation.id << relation.uuid << (relation.removed ? 1 : 0) << relation.userUuid
           << relation.userId << relation.computerUuid << relation.computerId;
}

// Builds a new relation from a fetched row. `missingText` is the start of the message for a
// relation that has no guard, which lets each caller name its own operation.
std::shared_ptr<CStaffUserToDeviceRelation> MakeRelation(const StaffRelationRow& row,
                                                         const StaffRecordGuards& guards,
                                                         const std::string& missingText)
{
    auto relation = std::make_shared<CStaffUserToDeviceRelation>();
    AssignStaffRelationRow(row, *relation);
    SetGuardOf(*relation, guards, missingText);
    return relation;
}

// The relations that the routine returns for one id argument.
void GetAllByRoutine(const char* routine, std::int32_t id, const std::string& missingText,
                     CTransactionWork& work, CStaffUserToDeviceRelation::Relations& relations)
{
    // The guards cover the whole object type, not just the relations of this id, and are read
    // before the relation stream opens.
    const StaffRecordGuards guards = LoadGuardsOfType(work, CStaffUserToDeviceRelation::kObjectType);
    const std::string sql = GetProcedureCallSql(work.GetDatabaseType(), routine, ":uuidId<int>");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kStaffReadPieceSize);
    // The id has to be bound before the first eof() check, because the query can run only once its
    // input is complete.
    stream << id;
    while (!stream.eof())
        relations.push_back(MakeRelation(ReadStaffRelationRow(stream), guards, missingText));
}

}  // namespace

// Only the two uuids go into the message, with the computer as the target; database ids are left
// out.
std::shared_ptr<const google::protobuf::Message> CStaffUserToDeviceRelation::GetObjectData() const
{
    auto message =
        std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationStaffUserRelationData>();
    message->mutable_staff_user_uuid()->set_uuid(boost::uuids::to_string(userUuid));
    message->mutable_target_uuid()->set_uuid(boost::uuids::to_string(computerUuid));
    return message;
}

// When no row matches, it returns false before any field is assigned, so the record keeps its
// contents.
bool CStaffUserToDeviceRelation::LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid)
{
    const std::string sql =
        GetProcedureCallSql(work.GetDatabaseType(), "usp_staff_relation_load", ":uuid<raw[16]>");
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kStaffReadPieceSize);
    stream << uuid;
    if (stream.eof())
        return false;
    AssignStaffRelationRow(ReadStaffRelationRow(stream), *this);
    return true;
}

void CStaffUserToDeviceRelation::StoreRow(CTransactionWork& work)
{
    COtlNocommitLobStream stream(1, StoreSql(work).c_str(), work.GetConnection(), false, kStoreMaxLongSize);
    WriteRelation(stream, *this);
    stream.close();
}

void CStaffUserToDeviceRelation::WriteAll(CTransactionWork& work, const Relations& relations)
{
    // With nothing to write, no statement is opened.
    if (relations.empty())
        return;
    COtlNocommitLobStream stream(kWriteAllRowsPerRoundTrip, StoreSql(work).c_str(), work.GetConnection(),
                                 false, kStoreMaxLongSize);
    for (const auto& relation : relations)
        WriteRelation(stream, *relation);
    // Sends the rows still buffered: 23 relations fill two round trips of 10 and leave 3 for this
    // call.
    stream.close();
}

void CStaffUserToDeviceRelation::GetAllByComputer(std::int32_t computerId, CTransactionWork& work,
                                                  Relations& relations)
{
    GetAllByRoutine("usp_staff_relation_get_by_computer", computerId,
                    "GetAllByComputer: User group record is missing guard for relation ", work, relations);
}

void CStaffUserToDeviceRelation::GetAllByUser(std::int32_t userId, CTransactionWork& work,
                                              Relations& relations)
{
    GetAllByRoutine("usp_staff_relation_get_by_user", userId,
                    "GetAllByUser: User group record is missing guard for group ", work, relations);
}

// Shared by the computer and the staff user look-ups, which differ only in `keyColumn`. The steps
// build on each other: create the table, fill it, select against it, then convert the rows.
void CStaffUserToDeviceRelation::GetAllByObjectIds(Relations& relations, const std::vector<std::int32_t>& ids,
                                                   const std::string& keyColumn, CTransactionWork& work)
{
    // The select is built around this vector and fills it during Fetch, so it must outlive
    // `select`.
    std::vector<StaffRelationRow> rows;
    CTemporaryTable idsTable(work.GetConnection(), work.GetDatabaseType(), kRelationIdsTableBaseName);
    auto select = MakeRelationsByIdsSelect(rows, work.GetDatabaseType(), idsTable.GetName(), keyColumn);
    const StaffRecordGuards guards = LoadGuardsOfType(work, kObjectType);

    // The table stays in the session; the next call drops and creates it anew.
    idsTable.Create(kRelationIdsTableColumns);
    // An empty list skips only the insert; the table has already been created, so the select below
    // still finds it.
    if (!ids.empty())
    {
        const std::string insert = RelationIdsInsertSql(idsTable.GetName());
        COtlNocommitLobStream stream(kIdsPerRoundTrip, insert.c_str(), work.GetConnection(), false,
                                     kStoreMaxLongSize);
        for (const std::int32_t id : ids)
            stream << id;
        // The ids must all be in the table before the select runs. With 250 ids, two round trips
        // carry 100 each and the last 50 go out here.
        stream.close();
    }
    {
        const std::string sql = select->GetSql(work.GetDatabaseType());
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kStaffReadPieceSize);
        select->Fetch(stream);
    }
    // Conversion starts after the select's stream has gone out of scope. `relations` is appended
    // to, so entries the caller already had stay in front.
    for (const StaffRelationRow& row : rows)
        relations.push_back(
            MakeRelation(row, guards, "GetAllByUsers: User group record is missing guard for relation "));
}

void CStaffUserToDeviceRelation::GetAllByComputerIds(Relations& relations,
                                                     const std::vector<std::int32_t>& ids,
                                                     CTransactionWork& work)
{
    GetAllByObjectIds(relations, ids, "computer", work);
}

void CStaffUserToDeviceRelation::GetAllByUserIds(Relations& relations, const std::vector<std::int32_t>& ids,
                                                 CTransactionWork& work)
{
    GetAllByObjectIds(relations, ids, "staff_user", work);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
