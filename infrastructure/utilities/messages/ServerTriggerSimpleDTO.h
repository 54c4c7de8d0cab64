#pragma once

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/Trigger/servertriggerconfiguration_proto.pb.h"

namespace Brix::Common::Message::TasksTriggers
{

/// A server trigger as the automation engine moves it between its store, its
/// facade and its trigger classes.
class CServerTriggerSimpleDTO
{
public:
    const DataDefinition::Common::Uuid& GetIdentifier() const { return m_identifier; }
    DataDefinition::Common::Uuid& GetIdentifier() { return m_identifier; }
    DataDefinition::StaticObject::StaticObjectData& GetStaticObjectData() { return m_staticObjectData; }
    const DataDefinition::Trigger::ServerTriggerConfiguration& GetConfiguration() const
    {
        return m_configuration;
    }
    /// For parsing a stored configuration into the record.
    DataDefinition::Trigger::ServerTriggerConfiguration& GetMutableConfiguration() { return m_configuration; }
    /// The further identifier that the state trigger copies when it is set up.
    const DataDefinition::Common::Uuid& GetSecondIdentifier() const { return m_secondIdentifier; }
    DataDefinition::Common::Uuid& GetSecondIdentifier() { return m_secondIdentifier; }

private:
    DataDefinition::Common::Uuid m_identifier;
    DataDefinition::StaticObject::StaticObjectData m_staticObjectData;
    DataDefinition::Trigger::ServerTriggerConfiguration m_configuration;
    DataDefinition::Common::Uuid m_secondIdentifier;
};

}  // namespace Brix::Common::Message::TasksTriggers
