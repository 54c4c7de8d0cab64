/*
 * Finds transport policies in two steps: a statement yields policy uuids, then a CPolicyRecord is
 * loaded for each and copied into an entry. GetTransportPolicyForTargets does this in a work of
 * its own through RunInTransaction, while the methods that take a CTransactionWork run on the
 * caller's connection and leave the commit to the caller. The envelope kind and the object table's
 * names come from m_description, set at construction. A missing policy, count or object id ends in
 * a std::runtime_error, whereas a policy without targets gives an empty list.
 */
#include "database/mappers/policies/PolicyTransportedObjectMapperBase.h"

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "DataDefinition/Policy/envelopefor_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/PolicyTargetsHash.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/TransportPolicyStatements.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

// Transport policies found by their target set and read one by one, and the
// counts, ids and targets the writes of transported objects need.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// Room reserved for the targets of one policy.
constexpr std::size_t kExpectedTargets = 8;

/// Identification, name, description, content and id of a loaded policy.
void FillEntry(const CPolicyRecord& record, PolicyTransportedObjectMapperBase::TransportPolicyEntry& entry)
{
    record.ToMessages(entry.identification, entry.staticObjectData, entry.policyData);
    // The numeric id is copied apart from the messages because the count and target reads take it,
    // not the uuid.
    entry.policyId = record.id;
}

}  // namespace

// The hierarchy and changes mapper are held as plain pointers and not deleted here, so they must
// outlive this object; the pool and user security are shared.
PolicyTransportedObjectMapperBase::PolicyTransportedObjectMapperBase(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
    CStaticObjectChangesMapper* changesMapper, TransportedObjectTableDescription description)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_userSecurity(std::move(userSecurity)),
      m_hierarchy(hierarchy),
      m_changesMapper(changesMapper),
      m_description(std::move(description))
{
}

PolicyTransportedObjectMapperBase::~PolicyTransportedObjectMapperBase() = default;

void PolicyTransportedObjectMapperBase::RunInTransaction(const std::string& name, const FrameBody& body)
{
    // The body can run more than once, each time with a new work. Whatever it writes to captured
    // variables must therefore be replaced or cleared at its start, since a rollback undoes
    // database changes only.
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // A work that the body does not commit rolls back here.
                                    CTransactionWork work(m_databaseType, m_pool, name, m_changesMapper,
                                                          nullptr);
                                    body(work);
                                });
}

std::string PolicyTransportedObjectMapperBase::EnvelopeWorkName(const char* operation) const
{
    // An envelope kind without an enumerator gets an empty name.
    return std::string("PolicyTransportedObjectMapperBase::") + operation + "(" +
           Brix::Common::DataDefinition::Policy::PolicyEnvelopeFor_Name(m_description.envelopeFor) + ")";
}

std::vector<PolicyTransportedObjectMapperBase::TransportPolicyEntry>
PolicyTransportedObjectMapperBase::GetTransportPolicyForTargets(const TargetsHash& hash)
{
    std::vector<TransportPolicyEntry> result;
    RunInTransaction(EnvelopeWorkName("GetTransportPolicyForTargets"),
                     [&](CTransactionWork& work)
                     {
                         // Assigned, not appended: if a first attempt found two policies and then
                         // had to be repeated, appending would return four entries.
                         result = GetTransportPolicyForTargetsNoTransaction(work, hash);
                         work.Commit();
                     });
    return result;
}

std::vector<PolicyTransportedObjectMapperBase::TransportPolicyEntry>
PolicyTransportedObjectMapperBase::GetTransportPolicyForTargetsNoTransaction(CTransactionWork& work,
                                                                             const TargetsHash& hash)
{
    // The uuids are all read first and the inner block closes the stream, so the loads below do
    // not run on the same connection while this result is still open.
    std::vector<boost::uuids::uuid> uuids;
    {
        const std::string sql = TransportPoliciesByHashStatement(work.GetDatabaseType());
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, 16);
        // Values are bound in placeholder order: the hash as raw bytes for :p1, then the envelope
        // kind for :p2.
        stream << std::vector<std::uint8_t>(hash.begin(), hash.end()) << m_description.envelopeFor;
        while (!stream.eof())
            uuids.push_back(ReadUuid(stream));
    }
    std::vector<TransportPolicyEntry> entries;
    entries.reserve(uuids.size());
    for (const auto& uuid : uuids)
    {
        // The searched hash is what the row matched; it is not read back.
        TransportPolicyEntry& entry = entries.emplace_back();
        entry.targetsHash = hash;
        CPolicyRecord record;
        // A uuid that was just selected but cannot be loaded fails the whole call, so the caller
        // never gets a list that is silently short.
        if (!record.Load(work, boost::uuids::to_string(uuid)))
            throw std::runtime_error("CPoliciesManagementMapper::GetInternalPolicy: Can not load policy.");
        FillEntry(record, entry);
    }
    return entries;
}

void PolicyTransportedObjectMapperBase::ReadTransportPolicyNoTransaction(CTransactionWork& work,
                                                                         const boost::uuids::uuid& policy,
                                                                         TransportPolicyEntry& entry)
{
    CPolicyRecord record;
    // A failed load throws before the entry is touched, so the caller's entry keeps its former
    // content.
    if (!record.Load(work, boost::uuids::to_string(policy)))
        throw std::runtime_error(
            "PolicyTransportedObjectMapperBase::ReadTransportPolicyNoTransaction: Cannot load policy.");
    FillEntry(record, entry);
    // Here no searched hash is at hand, so the stored one is read. This needs the numeric id and
    // so has to follow the load.
    entry.targetsHash = ReadStoredTargetsHash(work, record.id);
}

std::int32_t PolicyTransportedObjectMapperBase::GetCountOfTransportedObjects(CTransactionWork& work,
                                                                             std::int32_t policyId)
{
    const std::string sql = TransportedObjectsCountStatement(work.GetDatabaseType(), m_description.tableName,
                                                             m_description.policyIdColumn);
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, 16);
    stream << policyId;
    // A count(*) without grouping returns one row even when nothing matches. Zero objects
    // therefore arrive as a row holding 0, and an empty result means that the read itself went
    // wrong.
    if (stream.eof())
        throw std::runtime_error(
            "PolicyTransportedObjectMapperBase::GetCountOfTransportedObjects: Cannot get count of "
            "transported "
            "objects.");
    const std::int32_t count = ReadInt32(stream);
    // Checked only after the value is taken, because the stream reaches its end once the single
    // row is consumed; a second row is refused.
    if (!stream.eof())
        throw std::runtime_error(
            "PolicyTransportedObjectMapperBase::GetCountOfTransportedObjects: Unexpected result.");
    return count;
}

std::int32_t PolicyTransportedObjectMapperBase::GetObjectIdFromObjectUuid(CTransactionWork& work,
                                                                          const boost::uuids::uuid& object)
{
    // Policies have no place in the access hierarchy, so the id comes from
    // the static object ids that gave it, inside the caller's transaction.
    const std::string sql = ObjectIdStatement(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, 16);
    stream << object;
    if (stream.eof())
        throw std::runtime_error(
            "PolicyTransportedObjectMapperBase::GetObjectIdFromObjectUuid: Cannot find object id");
    // Only the first row is used; unlike the count above, further rows are not checked for.
    return ReadInt32(stream);
}

PolicyTransportedObjectMapperBase::UuidList
PolicyTransportedObjectMapperBase::ReadPolicyTargetUuidsNoTransaction(CTransactionWork& work,
                                                                      std::int32_t policyId)
{
    const std::string sql = PolicyTargetUuidsStatement(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, 16);
    stream << policyId;
    UuidList targets;
    // A starting capacity, not a limit: a ninth target just makes the vector grow.
    targets.reserve(kExpectedTargets);
    // A policy without targets skips the loop and gives an empty list, not an error.
    while (!stream.eof())
        targets.push_back(ReadUuid(stream));
    return targets;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
