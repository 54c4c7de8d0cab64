/*
 * Moves a computer between its database row and memory, and builds the message that carries its
 * parent group. Columns are handled by position, the shared node columns first and the computer's
 * own after them. Loading, storing and the parameter list of the store routine therefore have to
 * keep the same order.
 */
#include "database/hierarchy/Computer.h"

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_staticgroups.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/hierarchy/NodeColumns.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CComputer::GetObjectData() const
{
    auto data = std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationComputerData>();
    data->mutable_parent_group()->set_uuid(boost::uuids::to_string(parent_uuid));
    return data;
}

bool CComputer::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const auto stream = OpenRowLoad(work, LoadRoutine(), rowUuid);
    // Without a row for the uuid the fields keep their previous values.
    if (stream->eof())
        return false;
    ReadNodeColumns(*stream, *this);
    computer_name = ReadText(*stream);
    computer_comment = ReadText(*stream);
    muted = ReadInt32(*stream);
    removed = ReadInt32(*stream) != 0;
    computer_type = ReadInt32(*stream);
    return true;
}

namespace
{

// Used by the single and the batch store alike. The node columns fill :p1 to :p4, the five values
// here :p5 to :p9.
void WriteComputerRow(COtlNocommitLobStream& stream, const CComputer& computer)
{
    WriteNodeColumns(stream, computer);
    stream << computer.computer_name << computer.computer_comment << computer.muted
           << (computer.removed ? 1 : 0) << computer.computer_type;
}

}  // namespace

void CComputer::StoreRow(CTransactionWork& work)
{
    const auto stream = OpenRowStore(work, StoreRoutine());
    WriteComputerRow(*stream, *this);
    stream->close();
}

void CComputer::WriteRows(CTransactionWork& work, const std::vector<std::shared_ptr<CComputer>>& computers,
                          int rowsPerRoundTrip)
{
    if (computers.empty())
        return;
    const auto stream = OpenRowStore(work, StoreRoutine(), rowsPerRoundTrip);
    for (const auto& computer : computers)
        WriteComputerRow(*stream, *computer);
    // Closed only after the last row: 25 computers at 10 per round trip make two full groups and a
    // rest of 5.
    stream->close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
