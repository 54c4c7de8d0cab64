/*
 * Loads and stores the row of a dynamic group template and turns it into the message for the
 * agents. The two filters stay serialized bytes in the record and are parsed only when the message
 * is built. A damaged filter therefore passes through loading and storing and raises its error in
 * GetObjectData.
 */
#include "database/hierarchy/DynamicGroupTemplate.h"

#include <stdexcept>

#include "DataDefinition/Replication/replicationstaticobject_groupeval.pb.h"
#include "database/connection/OtlNocommitLobStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CDynamicGroupTemplate::GetObjectData() const
{
    auto data =
        std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationDynamicGroupTemplateData>();
    data->mutable_static_object_data()->set_name(template_name);
    data->mutable_static_object_data()->set_description(template_comment);
    if (!data->mutable_template_filter()->ParseFromString(template_definition))
        throw std::runtime_error("LoadDynamicGroupTemplate: Filter deserialization failed");
    // An empty time filter means none and skips the check. Parsing into the message itself serves
    // as the check, which is why the field has to be cleared afterwards.
    if (!template_time_filter.empty() && !data->mutable_time_filter()->ParseFromString(template_time_filter))
        throw std::runtime_error("LoadDynamicGroupTemplate: Time filter deserialization failed");
    // Agents evaluate templates without time filters.
    data->clear_time_filter();
    return data;
}

bool CDynamicGroupTemplate::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const auto stream = OpenRowLoad(work, LoadRoutine(), rowUuid);
    if (stream->eof())
        return false;
    // The reads follow the column order of the load routine; swapping two of them would put values
    // into the wrong fields.
    id = ReadInt32(*stream);
    uuid = ReadUuid(*stream);
    template_name = ReadText(*stream);
    template_comment = ReadText(*stream);
    removed = ReadInt32(*stream) != 0;
    template_definition = ReadText(*stream);
    template_time_filter = ReadText(*stream);
    computer_uuid_name_references = ReadText(*stream);
    return true;
}

void CDynamicGroupTemplate::StoreRow(CTransactionWork& work)
{
    // Eight values for :p1 to :p8, with the removed flag sent as 0 or 1 to its int parameter.
    const auto stream = OpenRowStore(work, StoreRoutine());
    *stream << id << uuid << template_name << template_comment << (removed ? 1 : 0) << template_definition
            << template_time_filter << computer_uuid_name_references;
    stream->close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
