/*
 * Loads, stores and replicates a relation between two security objects. The code is shared by all
 * relation kinds: a derived class supplies only its object type and its two procedure names, so
 * their routines must agree on arguments and column order.
 */
#include "database/mappers/security/SecurityRelationRecord.h"

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

ProcedureCall CSecurityRelationRecord::LoadRoutine() const
{
    return {m_loadProcedure, kLoadRowArguments};
}

ProcedureCall CSecurityRelationRecord::StoreRoutine() const
{
    // The relation's uuid leads the list, as the table has no numeric id for it; id and uuid of
    // each end follow, then the removed flag.
    return {m_storeProcedure, ":p1<raw[16]>,:p2<int>,:p3<raw[16]>,:p4<int>,:p5<raw[16]>,:p6<int>"};
}

std::shared_ptr<const google::protobuf::Message> CSecurityRelationRecord::GetObjectData() const
{
    auto message =
        std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationGenericRelationData>();
    // Only the uuids of the ends go into the message, not their numeric ids.
    message->mutable_first_object_uuid()->set_uuid(boost::uuids::to_string(firstUuid));
    message->mutable_second_object_uuid()->set_uuid(boost::uuids::to_string(secondUuid));
    return message;
}

bool CSecurityRelationRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const auto stream = OpenRowLoad(work, LoadRoutine(), rowUuid);
    if (stream->eof())
        return false;
    // The inherited id is not set by a load, because the row does not hold one.
    uuid = ReadUuid(*stream);
    firstId = ReadInt32(*stream);
    firstUuid = ReadUuid(*stream);
    secondId = ReadInt32(*stream);
    secondUuid = ReadUuid(*stream);
    removed = ReadInt32(*stream) != 0;
    return true;
}

void CSecurityRelationRecord::StoreRow(CTransactionWork& work)
{
    const auto stream = OpenRowStore(work, StoreRoutine());
    *stream << uuid << firstId << firstUuid << secondId << secondUuid << removed;
    stream->close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
