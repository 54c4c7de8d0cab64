#pragma once

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The columns that the row of every node of the group tree, group or
// computer, begins with in its load and store routines: the node's id and
// uuid, then its parent group's id and uuid.

template <class Node>
void ReadNodeColumns(COtlNocommitLobStream& stream, Node& node)
{
    node.id = ReadInt32(stream);
    node.uuid = ReadUuid(stream);
    node.parent_id = ReadInt32(stream);
    node.parent_uuid = ReadUuid(stream);
}

template <class Node>
void WriteNodeColumns(COtlNocommitLobStream& stream, const Node& node)
{
    stream << node.id << node.uuid << node.parent_id << node.parent_uuid;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
