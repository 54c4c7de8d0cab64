/*
 * Reads policy relations and associations for a list of keys in a fixed sequence: create a session
 * temporary table, insert the keys, run one SELECT that joins it, drop it. ReadJoined runs that
 * sequence; each public read supplies the table name, its columns, a lambda that streams one key
 * and a Describe function that builds the SELECT. The functions that return only SQL text use the
 * same Describe functions, so their text matches what a read executes. All steps must run on one
 * connection, because the temporary table belongs to its session.
 */
#include "database/dal/PolicyRelationQueries.h"

#include <memory>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/SessionTempTable.h"
#include "database/dialect/SqlHelpers.h"
#include "database/queryobjects/ConditionContainer.h"
#include "database/queryobjects/ConditionTerminal.h"
#include "database/queryobjects/SelectStatement.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using QueryObjects::CConditionContainer;
using QueryObjects::CConditionTerminal;
using QueryObjects::CSelectStatement;
using ColumnType = CSessionTempTable::ColumnType;

constexpr const char* kParentsTable = "parentUuidTemporary";
constexpr const char* kRelationUuidsTable = "relationUuidTemporary";
constexpr const char* kRelationIdsTable = "relationIdTemporary";
constexpr int kInsertBufferRows = 100;
constexpr int kMaxLongSize = 32768;

// Passes the schema "dbo" as CSessionTempTable does, so that the join names the very table that
// was created: parentUuidTemporary becomes dbo.#parentUuidTemporary on Microsoft SQL Server and
// stays unchanged on MySQL.
std::string QualifiedName(DatabaseType type, const char* table)
{
    return CTemporaryTableStatements(type, table, "dbo").QualifiedName();
}

CSessionTempTable MakeTable(CTransactionWork& work, const char* name,
                            std::vector<CSessionTempTable::Column> columns)
{
    // Both lambdas hold the work by reference and capture no local of this function, so the
    // returned table stays usable while the work lives. The constructor already runs the drop and
    // the create through the second lambda.
    return CSessionTempTable(
        name, std::move(columns), work.GetDatabaseType(),
        [&work](const char* sql)
        {
            return std::make_shared<COtlNocommitLobStream>(kInsertBufferRows, sql, work.GetConnection(),
                                                           false, kMaxLongSize);
        },
        [&work](const char* sql) { work.GetConnection().direct_exec(sql); });
}

/// Runs the statement on the work's connection and returns every row.
template <class Row>
std::vector<Row> ReadAll(CTransactionWork& work, CSelectStatement<COtlNocommitLobStream, Row>& statement)
{
    std::vector<Row> rows;
    // The row creator collects into the local vector and must be set before Fetch delivers the
    // rows.
    statement.SetRowCreator(QueryObjects::BasicVectorCreator<Row>::Make(rows));
    const std::string sql = statement.GetSqlText(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    statement.Fetch(stream);
    return rows;
}

// T is the type the column is read as and must be named by the caller; M is deduced from the
// member pointer. The two may differ, as the getter casts from T to the member.
template <class Row, class T, class M>
boost::function<void(Row*, const T&)> Into(M Row::*member)
{
    return QueryObjects::BasicVectorCreator<Row>::template GetMemberGetterAndCast<T>(member);
}

struct ParentRelationRow
{
    std::string parentUuid;
    std::string relationUuid;
};

using ParentsStatement = CSelectStatement<COtlNocommitLobStream, ParentRelationRow>;
using RelationsStatement = CSelectStatement<COtlNocommitLobStream, PolicyRelationRow>;
using AssociationsStatement = CSelectStatement<COtlNocommitLobStream, PolicyAssociationRow>;

void DescribeParents(ParentsStatement& statement, DatabaseType type)
{
    using Row = ParentRelationRow;
    statement.SetTable("tbl_policies_relations", "T");
    // Leaves removed relations out, in contrast to DescribeRelations, which returns them with
    // their flag.
    statement.SetCondition(std::make_unique<CConditionTerminal>("T.removed=0"));
    statement.AddColumn<std::string>("T.parent_uuid", Into<Row, std::string>(&Row::parentUuid));
    statement.AddColumn<std::string>("T.relation_uuid", Into<Row, std::string>(&Row::relationUuid));
    statement.AddJoin(1, std::make_unique<CConditionTerminal>("T.parent_uuid=B.parent_uuid"), "B",
                      QualifiedName(type, kParentsTable));
}

void DescribeRelations(RelationsStatement& statement, DatabaseType type)
{
    using Row = PolicyRelationRow;
    using Uuid = boost::uuids::uuid;
    statement.SetTable("tbl_policies_relations", "A");
    statement.AddColumn<int>("A.relation_id", Into<Row, int>(&Row::relationId));
    statement.AddColumn<Uuid>("A.relation_uuid", Into<Row, Uuid>(&Row::relationUuid));
    statement.AddColumn<int>("A.relation_type", Into<Row, int>(&Row::relationType));
    statement.AddColumn<int>("A.parent_id", Into<Row, int>(&Row::parentId));
    statement.AddColumn<Uuid>("A.parent_uuid", Into<Row, Uuid>(&Row::parentUuid));
    statement.AddColumn<int>("A.removed", Into<Row, int>(&Row::removed));
    // Both parts must match the same key row: for the key (U, 1), a relation U of type 2 is not
    // returned.
    auto on = std::make_unique<CConditionContainer>();
    on->Add("", std::make_unique<CConditionTerminal>("A.relation_uuid=B.relation_uuid"))
        .Add("and", std::make_unique<CConditionTerminal>("A.relation_type=B.relation_type"));
    statement.AddJoin(1, std::move(on), "B", QualifiedName(type, kRelationUuidsTable));
}

void DescribeAssociations(AssociationsStatement& statement, DatabaseType type)
{
    using Row = PolicyAssociationRow;
    using Uuid = boost::uuids::uuid;
    statement.SetTable("tbl_policies_associations", "A");
    statement.AddColumn<int>("A.relation_id", Into<Row, int>(&Row::relationId));
    statement.AddColumn<std::string>("A.relation_uuid", Into<Row, std::string>(&Row::relationUuid));
    statement.AddColumn<int>("A.policy_id", Into<Row, int>(&Row::policyId));
    statement.AddColumn<Uuid>("A.policy_uuid", Into<Row, Uuid>(&Row::policyUuid));
    statement.AddColumn<int>("A.priority", Into<Row, int>(&Row::priority));
    statement.AddColumn<Uuid>("A.assignment_uuid", Into<Row, Uuid>(&Row::assignmentUuid));
    statement.AddJoin(1, std::make_unique<CConditionTerminal>("A.relation_id=B.relation_id"), "B",
                      QualifiedName(type, kRelationIdsTable));
    // Orders the whole result, not each relation separately: priorities 1 and 3 of relation 5 and
    // priority 2 of relation 7 come back as relations 5, 7, 5. Rows of equal priority have no
    // fixed order.
    statement.AddOrderBy("A.priority ASC");
}

// Row is deduced from the function passed in, so choosing a Describe function also fixes the row
// type that ReadJoined returns.
template <class Row>
using Describe = void (*)(CSelectStatement<COtlNocommitLobStream, Row>&, DatabaseType);

/// The text of the described statement in the dialect.
template <class Row>
std::string SqlText(Describe<Row> describe, DatabaseType type)
{
    // Needs no connection, but the text names the temporary table, so it runs only in a session
    // that holds that table.
    CSelectStatement<COtlNocommitLobStream, Row> statement;
    describe(statement, type);
    return statement.GetSqlText(type);
}

/// Fills the session table with a row per key (`write` streams one key's
/// columns), reads every row of the described statement, which joins the
/// table, and drops the table.
template <class Row, class Keys, class Write>
std::vector<Row> ReadJoined(CTransactionWork& work, const char* name,
                            std::vector<CSessionTempTable::Column> columns, const Keys& keys, Write write,
                            Describe<Row> describe)
{
    const CSessionTempTable table = MakeTable(work, name, std::move(columns));
    {
        // The inner scope closes the insert stream before the SELECT opens on the same connection.
        // An empty key list still creates the table and runs the SELECT; a repeated key is stored
        // twice, since the table has no unique constraint.
        const auto stream = table.OpenInsertStream();
        for (const auto& key : keys)
            write(*stream, key);
        // Sends the rows still buffered: of 250 keys with a buffer of 100 rows, the last 50.
        stream->flush();
    }
    CSelectStatement<COtlNocommitLobStream, Row> statement;
    describe(statement, work.GetDatabaseType());
    auto rows = ReadAll(work, statement);
    // Must be called explicitly, because destroying the table object executes nothing. The rows
    // are in memory by now, so the table is no longer needed.
    table.Drop();
    return rows;
}

}  // namespace

std::unordered_map<std::string, std::string> GetPolicyRelationsByParents(
    CTransactionWork& work, const std::vector<std::string>& parentUuids)
{
    const auto rows = ReadJoined(
        work, kParentsTable, {{ColumnType::Binary16, 0, "parent_uuid"}}, parentUuids,
        [](COtlNocommitLobStream& stream, const std::string& parent) { stream << UuidToBinary(parent); },
        DescribeParents);
    std::unordered_map<std::string, std::string> relations;
    // emplace keeps an entry that is already there, so rows (P, R1) and (P, R2) leave P mapped to
    // R1. The SELECT sets no order, so the database decides which row comes first.
    for (const ParentRelationRow& row : rows)
        relations.emplace(BinaryToUuid(row.parentUuid), BinaryToUuid(row.relationUuid));
    return relations;
}

std::vector<PolicyRelationRow> LoadPolicyRelationRows(
    CTransactionWork& work, const std::vector<std::pair<std::string, std::int32_t>>& relations)
{
    // The lambda must stream its values in the order of the column list, because the insert binds
    // :p0 to relation_uuid and :p1 to relation_type. The names must also match those in
    // DescribeRelations' join condition.
    return ReadJoined(
        work, kRelationUuidsTable,
        {{ColumnType::Binary16, 0, "relation_uuid"}, {ColumnType::Int, 0, "relation_type"}}, relations,
        [](COtlNocommitLobStream& stream, const std::pair<std::string, std::int32_t>& relation)
        { stream << UuidToBinary(relation.first) << relation.second; },
        DescribeRelations);
}

std::vector<PolicyAssociationRow> LoadPolicyAssociationRows(CTransactionWork& work,
                                                            const std::vector<std::int32_t>& relationIds)
{
    return ReadJoined(
        work, kRelationIdsTable, {{ColumnType::Int, 0, "relation_id"}}, relationIds,
        [](COtlNocommitLobStream& stream, std::int32_t id) { stream << id; }, DescribeAssociations);
}

std::string PolicyRelationsByParentsSql(DatabaseType type)
{
    return SqlText(DescribeParents, type);
}

std::string PolicyRelationRowsSql(DatabaseType type)
{
    return SqlText(DescribeRelations, type);
}

std::string PolicyAssociationRowsSql(DatabaseType type)
{
    return SqlText(DescribeAssociations, type);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
