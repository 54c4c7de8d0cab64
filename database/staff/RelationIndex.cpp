/*
 * Carries one assignment request from lookup to storage. The index is built from the existing
 * relations, assignments are then answered against it, and StoreNew finally writes what was added.
 * Results for existing relations are complete at once, while those for new ones wait in
 * m_toIdentify, because their uuid and id are known only after the store.
 */
#include "database/staff/RelationIndex.h"

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/mappers/RecordBatch.h"
#include "database/staff/StaffAuditEntry.h"
#include "messages/catalogue/Users.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
/// The message of an assignment: the staff user's and the computer's names.
constexpr std::uint64_t kAssignmentMessage = 4294970644;
}  // namespace

// The member pointer selects the side to index by: for the relations of one computer it is
// userUuid, for those of one staff user computerUuid.
CRelationIndex::CRelationIndex(const CStaffUserToDeviceRelation::Relations& relations, Key key)
{
    for (const auto& relation : relations)
        m_byKey[(*relation).*key] = relation;
}

CRelationIndex::RelationPtr CRelationIndex::Find(const boost::uuids::uuid& other) const
{
    const auto found = m_byKey.find(other);
    return found == m_byKey.end() ? nullptr : found->second;
}

void CRelationIndex::AnswerPresent(const CStaffUserToDeviceRelation& relation,
                                   Brix::Common::Message::Users::CRelationOperationResult& result)
{
    result.SetResult(Brix::Common::DataDefinition::Users::RELATION_ALREADY_PRESENT);
    relation.WriteUuidTo(result.GetStaticObjectIdentification());
}

// Sets only the outcome and queues the identification for StoreNew. Two results that name the same
// new relation are both queued with the same pointer, so both receive its final uuid.
void CRelationIndex::AnswerAdded(const ResultPtr& result, const RelationPtr& relation)
{
    result->SetResult(Brix::Common::DataDefinition::Users::RELATION_ADDED);
    m_toIdentify.emplace_back(result, relation);
}

void CRelationIndex::StoreNew(CTransactionWork& work, const std::string& actingUser,
                              std::int64_t versionGuard, Brix::Common::Module::IAuditLog* auditLog)
{
    if (!m_new.empty())
    {
        using Batch = RecordBatch<CStaffUserToDeviceRelation>;
        // Nothing is sent when no relation is new; m_toIdentify is then empty too, since a result
        // is queued only for a relation added by this request.
        CPendingNotification pending(work, actingUser);
        for (const auto& added : m_new)
            pending.Add(*added.relation, versionGuard);
        pending.Send();
        // The batch stored copies; the uuids and ids they drew go back to
        // the relations the results and audit entries name.
        auto& batch = dynamic_cast<Batch&>(
            pending.GetOrAddBatch(CStaffUserToDeviceRelation::kObjectType, [] { return new Batch(); }));
        // Records were added in the order of m_new, so position i in the batch belongs to
        // m_new[i].
        const auto& stored = batch.GetRecordsToStore();
        for (std::size_t i = 0; i < m_new.size(); ++i)
        {
            m_new[i].relation->uuid = stored[i].first.uuid;
            m_new[i].relation->id = stored[i].first.id;
        }
    }
    // Must follow the copying of the uuids above, as the entry names the relation by its uuid.
    for (const auto& added : m_new)
        AddStaffAuditEntry(auditLog, StaffAuditLabels::kRelationDomain,
                           boost::uuids::to_string(added.relation->uuid), StaffAuditLabels::kAssigned,
                           kAssignmentMessage, added.audit);
    for (const auto& [result, relation] : m_toIdentify)
        relation->WriteUuidTo(result->GetStaticObjectIdentification());
}

// Leaves the relation's own uuid and id at their defaults; StoreNew fills them in. The user's and
// the computer's ids are copied as they are, so both records need their ids by now.
std::shared_ptr<CStaffUserToDeviceRelation> NewStaffRelation(const CDatabaseRecord& user,
                                                             const CDatabaseRecord& computer)
{
    auto relation = std::make_shared<CStaffUserToDeviceRelation>();
    relation->userUuid = user.uuid;
    relation->userId = user.id;
    relation->computerUuid = computer.uuid;
    relation->computerId = computer.id;
    return relation;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
