/*
 * Reads and writes policy relations and their assignment rows through stored procedures, each run
 * as an OTL stream on the connection of the running work. A load fills the record from one row,
 * then reads the assignments and keeps value copies of them. A store compares those copies with
 * the current list to find the policies that gained or lost the target, then replaces the rows.
 * The single and the batched store share the row writers, so both send the same columns in the
 * same order. No function here commits the work.
 */
#include "database/mappers/policies/PolicyRelation.h"

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <iterator>
#include <unordered_map>

#include "DataDefinition/Replication/replicationstaticobject_policies.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/PolicyTargetsHash.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/ProcedureCall.h"
#include "database/mappers/RecordRows.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr int kMaxLongSize = 32768;
/// Rows per round trip of the batched store.
constexpr int kBatchRows = 10;

// Placeholders are filled in the order they are listed, so the values streamed into a call must
// follow its list in order and type. A change to a list needs the same change where the stream is
// written.
const ProcedureCall kLoad{"usp_policies_relation_load", ":relation_uuid<raw[16]>,:relation_type<int>"};
const ProcedureCall kStore{"usp_policies_relation_store",
                           ":relation_id<int>,:relation_uuid<raw[16]>,:relation_type<int>,:parent_id<int>,"
                           ":parent_uuid<raw[16]>,:removed<int>"};
const ProcedureCall kAssociationsLoad{"usp_policies_relation_associations_load", ":relation_id<int>"};
const ProcedureCall kAssociationsClear{"usp_policies_relation_associations_clear", ":relation_id<int>"};
const ProcedureCall kAssociationsAdd{"usp_policies_relation_associations_add",
                                     ":relation_id<int>,:relation_uuid<raw[16]>,:policy_id<int>,"
                                     ":policy_uuid<raw[16]>,:priority<int>,:assignment_uuid<raw[16]>"};
const ProcedureCall kByParent{"usp_policies_relation_get_by_parent", ":parent_uuid<raw[16]>"};
const ProcedureCall kByPolicy{"usp_policies_relation_get_by_policy", ":policy_uuid<raw[16]>"};

/// A statement on the work's connection; those that return rows read long
/// values piecewise.
std::unique_ptr<COtlNocommitLobStream> Open(CTransactionWork& work, const ProcedureCall& call, bool readsRows)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return std::make_unique<COtlNocommitLobStream>(1, sql.c_str(), work.GetConnection(), readsRows,
                                                   kMaxLongSize);
}

/// A writing statement that sends its rows kBatchRows at a time.
std::unique_ptr<COtlNocommitLobStream> OpenBatch(CTransactionWork& work, const ProcedureCall& call)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    // With 23 rows the buffer goes out as 10, 10 and 3. The last, partly filled one is sent by
    // closing the stream, which is why callers close it before they open the next statement.
    return std::make_unique<COtlNocommitLobStream>(kBatchRows, sql.c_str(), work.GetConnection(), false,
                                                   kMaxLongSize);
}

void WriteRelationRow(COtlNocommitLobStream& stream, const CPolicyRelationBase& relation)
{
    // Follows the six placeholders of kStore; the flag goes out as 0 or 1 because :removed is
    // declared as an int.
    stream << relation.id << relation.uuid << relation.relationType << relation.parentId
           << relation.parentUuid << (relation.removed ? 1 : 0);
}

void WriteAssignmentRow(COtlNocommitLobStream& stream, const CPolicyRelationBase& relation,
                        const CPolicyRelationBase::CAssociatedPolicy& assignment)
{
    stream << relation.id << relation.uuid << assignment.policyId << assignment.policyUuid
           << assignment.priority << assignment.assignmentUuid;
}

void HandAffectedPoliciesToTargetsHash(CTransactionWork& work, const CPolicyRelationBase& relation)
{
    // Depends on loadedAssignments still holding what the load read. StoreRow does not refresh
    // those copies.
    const auto callback = GetPolicyUpdateTargetsHashCallback(work);
    for (const std::int32_t policyId : relation.CollectAffectedPolicyIds())
        callback->AddPolicy(policyId);
}

}  // namespace

CPolicyRelationBase::CPolicyRelationBase(std::int32_t type) : CDatabaseRecord(type), relationType(type) {}

std::shared_ptr<const google::protobuf::Message> CPolicyRelationBase::GetObjectData() const
{
    auto data = std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationPolicyRelationData>();
    data->mutable_target_uuid()->set_uuid(boost::uuids::to_string(parentUuid));
    // Entries keep their place in the list and are not sorted here; the priority travels with each
    // one.
    for (const auto& assignment : assignments)
    {
        auto* policy = data->add_policies();
        policy->mutable_policy_uuid()->set_uuid(boost::uuids::to_string(assignment->policyUuid));
        policy->set_policy_priority(assignment->priority);
    }
    return data;
}

bool CPolicyRelationBase::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    {
        // The block ends this statement before LoadAssociations opens its own on the same
        // connection.
        const auto stream = Open(work, kLoad, true);
        *stream << rowUuid << objectType;
        // Leaves before a field is assigned, so a failed load keeps the record's former values.
        if (stream->eof())
            return false;
        id = ReadInt32(*stream);
        uuid = ReadUuid(*stream);
        relationType = ReadInt32(*stream);
        parentId = ReadInt32(*stream);
        parentUuid = ReadUuid(*stream);
        removed = ReadInt32(*stream) != 0;
    }
    // Needs the id read above, since the assignments are looked up by it.
    assignments = LoadAssociations(work, *this);
    loadedAssignments.clear();
    // Copied by value because assignments holds shared pointers: sharing them would let a later
    // edit change the loaded state too and hide the difference from CollectAffectedPolicyIds.
    for (const auto& assignment : assignments)
        loadedAssignments.push_back(*assignment);
    return true;
}

void CPolicyRelationBase::StoreRow(CTransactionWork& work)
{
    HandAffectedPoliciesToTargetsHash(work, *this);
    {
        const auto stream = Open(work, kStore, false);
        WriteRelationRow(*stream, *this);
        stream->close();
    }
    {
        // The assignment rows are cleared and written anew instead of compared, so a changed
        // priority or order needs no case of its own.
        const auto stream = Open(work, kAssociationsClear, false);
        *stream << id;
        stream->close();
    }
    // The clearing has already run, so entries still in the list of a removed relation are not
    // written back.
    if (removed)
        return;
    for (const auto& assignment : assignments)
    {
        const auto stream = Open(work, kAssociationsAdd, false);
        WriteAssignmentRow(*stream, *this, *assignment);
        stream->close();
    }
}

void CPolicyRelationBase::StorePolicyRelationBatch(
    CTransactionWork& work, const std::vector<std::shared_ptr<CPolicyRelationBase>>& relations)
{
    if (relations.empty())
        return;
    // Every copy of a relation listed twice is handed over, including one whose assignments are
    // skipped further down.
    for (const auto& relation : relations)
        HandAffectedPoliciesToTargetsHash(work, *relation);
    {
        const auto stream = OpenBatch(work, kStore);
        for (const auto& relation : relations)
            WriteRelationRow(*stream, *relation);
        stream->close();
    }
    {
        const auto stream = OpenBatch(work, kAssociationsClear);
        for (const auto& relation : relations)
            *stream << relation->id;
        stream->close();
    }
    // All clearing runs before any adding, so a relation listed twice takes
    // its assignment rows from its last copy only, as storing the copies one
    // after the other would leave them.
    std::unordered_map<std::int32_t, const CPolicyRelationBase*> lastCopy;
    // Later entries overwrite earlier ones: for objects A (id 5), B (id 6) and C (id 5) the map
    // ends as 5 to C and 6 to B, so A adds no assignment rows.
    for (const auto& relation : relations)
        lastCopy[relation->id] = relation.get();
    std::unique_ptr<COtlNocommitLobStream> stream;
    for (const auto& relation : relations)
    {
        // When the last copy is removed, no copy adds rows: the earlier ones fail the second test
        // and the last one the first.
        if (relation->removed || lastCopy.at(relation->id) != relation.get())
            continue;
        for (const auto& assignment : relation->assignments)
        {
            // Opened at the first row to write, so a batch of removed or empty relations runs no
            // add statement.
            if (!stream)
                stream = OpenBatch(work, kAssociationsAdd);
            WriteAssignmentRow(*stream, *relation, *assignment);
        }
    }
    if (stream)
        stream->close();
}

// Loaded policies 3, 5, 7 against current 5, 9 give 3, 7, 9. A policy that only changes its
// priority is in both lists and is not reported.
std::vector<std::int32_t> CPolicyRelationBase::CollectAffectedPolicyIds() const
{
    std::vector<std::int32_t> loaded;
    for (const auto& assignment : loadedAssignments)
        loaded.push_back(assignment.policyId);
    if (removed)
        return loaded;
    std::vector<std::int32_t> current;
    for (const auto& assignment : assignments)
        current.push_back(assignment->policyId);
    // The set difference below requires both ranges sorted by policy id, while the lists stand in
    // assignment order.
    std::sort(loaded.begin(), loaded.end());
    std::sort(current.begin(), current.end());
    std::vector<std::int32_t> affected;
    std::set_symmetric_difference(loaded.begin(), loaded.end(), current.begin(), current.end(),
                                  std::back_inserter(affected));
    return affected;
}

CPolicyRelationBase::Assignments LoadAssociations(CTransactionWork& work, const CPolicyRelationBase& relation)
{
    CPolicyRelationBase::Assignments assignments;
    const auto stream = Open(work, kAssociationsLoad, true);
    *stream << relation.id;
    while (!stream->eof())
    {
        // Values come off the stream in column order, so these two must be read even though they
        // are dropped; otherwise policyId would receive the relation id.
        ReadInt32(*stream);  // relation id
        ReadText(*stream);   // relation uuid
        auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
        assignment->policyId = ReadInt32(*stream);
        assignment->policyUuid = ReadUuid(*stream);
        assignment->priority = ReadInt32(*stream);
        assignment->assignmentUuid = ReadUuid(*stream);
        assignments.push_back(std::move(assignment));
    }
    return assignments;
}

bool GetRelationUuidByParent(CTransactionWork& work, const std::string& parentUuid,
                             boost::uuids::uuid& relation)
{
    const auto stream = Open(work, kByParent, true);
    *stream << UuidToBinary(parentUuid);
    // Only the first row is used, and the caller's uuid stays untouched when there is none.
    if (stream->eof())
        return false;
    relation = ReadUuid(*stream);
    return true;
}

void GetRelationsByPolicy(CTransactionWork& work, const std::string& policyUuid,
                          std::map<std::string, std::int32_t>& relations)
{
    const auto stream = Open(work, kByPolicy, true);
    *stream << UuidToBinary(policyUuid);
    while (!stream->eof())
    {
        const std::string uuid = BinaryToUuid(ReadText(*stream));
        const std::int32_t type = ReadInt32(*stream);
        // Entries already in the caller's map stay, and a uuid met again keeps its first type.
        relations.emplace(uuid, type);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
