#pragma once

#include <cstdint>
#include <string>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/Task/servertaskconfiguration_proto.pb.h"

namespace Brix::Common::Message::TasksTriggers
{

/// A server task as the automation engine moves it between its store, its
/// facade and its task classes.
class CServerTaskSimpleDTO
{
public:
    /// The user kind and name of the built-in permanent server tasks.
    static constexpr std::int32_t kSystemUserKind = 1;
    static constexpr const char* kSystemUserName = "system";

    const DataDefinition::Common::Uuid& GetIdentifier() const { return m_identifier; }
    DataDefinition::Common::Uuid& GetIdentifier() { return m_identifier; }
    DataDefinition::StaticObject::StaticObjectData& GetStaticObjectData() { return m_staticObjectData; }
    const DataDefinition::Task::ServerTaskConfiguration& GetConfiguration() const { return m_configuration; }
    /// For parsing a stored configuration into the record.
    DataDefinition::Task::ServerTaskConfiguration& GetMutableConfiguration() { return m_configuration; }
    const DataDefinition::Common::Uuid& GetUserIdentifier() const { return m_userIdentifier; }
    DataDefinition::Common::Uuid& GetUserIdentifier() { return m_userIdentifier; }
    std::int32_t GetUserKind() const { return m_userKind; }
    void SetUserKind(std::int32_t kind) { m_userKind = kind; }
    const std::string& GetUserName() const { return m_userName; }
    void SetUserName(const std::string& name) { m_userName = name; }

private:
    DataDefinition::Common::Uuid m_identifier;
    DataDefinition::StaticObject::StaticObjectData m_staticObjectData;
    DataDefinition::Task::ServerTaskConfiguration m_configuration;
    DataDefinition::Common::Uuid m_userIdentifier;
    std::int32_t m_userKind = 0;
    std::string m_userName;
};

}  // namespace Brix::Common::Message::TasksTriggers
