/*
 * Serves static and dynamic groups with one class, choosing message, routine and columns by the
 * object type. The type test throws for any other type, and it runs before a stream is opened or a
 * message is made. A dynamic row is a static one with three more columns: the order before the
 * name, and the template's id and uuid after the comment. LoadRow, StoreRow and the parameter
 * lists have to agree on these positions.
 */
#include "database/hierarchy/Group.h"

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Replication/replicationstaticobject_groupeval.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_staticgroups.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/NodeColumns.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace Messages = Brix::Common::DataDefinition::Replication;

std::shared_ptr<const google::protobuf::Message> CGroup::GetObjectData() const
{
    // Generic because the two message types are filled through the same accessor names. For the
    // root group the parent uuid is written as the nil uuid's text, not left out.
    const auto fill = [this](auto& data)
    {
        data.mutable_static_object_data()->set_name(group_name);
        data.mutable_static_object_data()->set_description(group_comment);
        // Calling the mutable accessor marks the submessage as present even though nothing is set
        // in it.
        data.mutable_group_data();
        data.mutable_parent_group()->set_uuid(boost::uuids::to_string(parent_uuid));
    };
    if (!CHierarchyMap::IsDynamic(objectType))
    {
        auto data = std::make_shared<Messages::ReplicationStaticGroupData>();
        fill(*data);
        return data;
    }
    auto data = std::make_shared<Messages::ReplicationDynamicGroupData>();
    data->set_order(order);
    fill(*data);
    data->mutable_template_uuid()->set_uuid(boost::uuids::to_string(template_uuid));
    return data;
}

ProcedureCall CGroup::LoadRoutine() const
{
    if (CHierarchyMap::IsDynamic(objectType))
        return {"usp_dynamic_groups_load", kLoadRowArguments};
    return {"usp_static_groups_load", kLoadRowArguments};
}

// Seven parameters for a static group, ten for a dynamic one; the order moves the names from :p5
// and :p6 to :p6 and :p7.
ProcedureCall CGroup::StoreRoutine() const
{
    if (CHierarchyMap::IsDynamic(objectType))
        return {
            "usp_dynamic_groups_store",
            ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<raw[16]>,:p5<int>,:p6<char[1024]>,:p7<char[1024]>,:p8<int>,"
            ":p9<raw[16]>,:p10<int>"};
    return {"usp_static_groups_store",
            ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<raw[16]>,:p5<char[1024]>,:p6<char[1024]>,:p7<int>"};
}

bool CGroup::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const bool dynamic = CHierarchyMap::IsDynamic(objectType);
    const auto stream = OpenRowLoad(work, LoadRoutine(), rowUuid);
    if (stream->eof())
        return false;
    // Reached only when a row exists, so a missing group leaves the record untouched. For a static
    // group the order and template fields are never read and keep their values.
    ReadNodeColumns(*stream, *this);
    if (dynamic)
        order = ReadInt32(*stream);
    group_name = ReadText(*stream);
    group_comment = ReadText(*stream);
    if (dynamic)
    {
        template_id = ReadInt32(*stream);
        template_uuid = ReadUuid(*stream);
    }
    removed = ReadInt32(*stream) != 0;
    return true;
}

void CGroup::StoreRow(CTransactionWork& work)
{
    const bool dynamic = CHierarchyMap::IsDynamic(objectType);
    const auto stream = OpenRowStore(work, StoreRoutine());
    WriteNodeColumns(*stream, *this);
    if (dynamic)
        *stream << order;
    *stream << group_name << group_comment;
    // The template columns come between the comment and the removed flag, as :p8 and :p9, which
    // leaves :p10 for the flag.
    if (dynamic)
        *stream << template_id << template_uuid;
    *stream << (removed ? 1 : 0);
    stream->close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
