/*
 * Holds the column order of a relation row and builds the statements that find relations through a
 * temporary table of ids. The ids are inserted first, then the select joins that table with the
 * relations and fills StaffRelationRow values, which are copied into relation objects afterwards.
 */
#include "database/staff/StaffRelationRows.h"

#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/queryobjects/ConditionTerminal.h"
#include "database/staff/StaffUserToDeviceRelation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Rows = QueryObjects::BasicVectorCreator<StaffRelationRow>;

// T is deduced from the member, so the column is fetched with the type of the field it fills.
template <class T>
void AddColumn(RelationsByIdsSelect& select, const std::string& column, T StaffRelationRow::*member)
{
    select.AddSelectToFunc<T>(column, Rows::GetMemberGetterAndCast<T>(member));
}

}  // namespace

StaffRelationRow ReadStaffRelationRow(COtlNocommitLobStream& stream)
{
    StaffRelationRow row;
    // Values are taken by position, so this order must match the column order of the statement
    // behind the stream. A swap of two columns of equal type, such as userId and computerId, would
    // go unnoticed.
    stream >> row.id >> row.uuid >> row.removed >> row.userUuid >> row.userId >> row.computerUuid >>
        row.computerId;
    return row;
}

void AssignStaffRelationRow(const StaffRelationRow& row, CStaffUserToDeviceRelation& relation)
{
    relation.id = row.id;
    relation.uuid = row.uuid;
    // The flag column is an integer; any value other than 0 counts as removed.
    relation.removed = row.removed != 0;
    relation.userUuid = row.userUuid;
    relation.userId = row.userId;
    relation.computerUuid = row.computerUuid;
    relation.computerId = row.computerId;
}

std::string RelationIdsInsertSql(const std::string& idsTable)
{
    // Despite its name, the uuidId column takes integer ids, bound as int.
    return "INSERT INTO " + idsTable + " (uuidId) VALUES (:p0<int>);";
}

std::unique_ptr<RelationsByIdsSelect> MakeRelationsByIdsSelect(std::vector<StaffRelationRow>& rows,
                                                               DatabaseType type, const std::string& idsTable,
                                                               const std::string& keyColumn)
{
    // The key column becomes part of the statement text: only the two known
    // columns are taken.
    if (keyColumn != "computer" && keyColumn != "staff_user")
        throw std::runtime_error("GetAllByObjectIds: unknown key column " + keyColumn);
    auto select = std::make_unique<RelationsByIdsSelect>();
    // Fetched rows are appended to the caller's vector, which therefore has to outlive the
    // returned select.
    select->SetRowCreator(Rows::Make(rows));
    select->SetTable(GetDecoratedTableName(type, "tbl_staff_relations"), "T");
    AddColumn(*select, "T.relation_id", &StaffRelationRow::id);
    AddColumn(*select, "T.relation_uuid", &StaffRelationRow::uuid);
    AddColumn(*select, "T.removed", &StaffRelationRow::removed);
    AddColumn(*select, "T.staff_user_uuid", &StaffRelationRow::userUuid);
    AddColumn(*select, "T.staff_user_id", &StaffRelationRow::userId);
    AddColumn(*select, "T.computer_uuid", &StaffRelationRow::computerUuid);
    AddColumn(*select, "T.computer_id", &StaffRelationRow::computerId);
    // With keyColumn "computer" the condition reads "T.computer_id=B.uuidId", B being the
    // temporary table. An id inserted twice returns its relations twice.
    select->AddJoin(1, std::make_unique<QueryObjects::CConditionTerminal>("T." + keyColumn + "_id=B.uuidId"),
                    "B", idsTable);
    return select;
}

std::string RelationsByIdsSql(DatabaseType type, const std::string& idsTable, const std::string& keyColumn)
{
    // The vector only satisfies the builder; nothing is fetched into it.
    std::vector<StaffRelationRow> rows;
    return MakeRelationsByIdsSelect(rows, type, idsTable, keyColumn)->GetSql(type);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
