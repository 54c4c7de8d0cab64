#pragma once

// The server-task mapper interface of the automation store and its records,
// through which the server runs its server tasks and triggers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/Task/servertaskconfiguration_proto.pb.h"
#include "DataDefinition/Trigger/servertriggerconfiguration_proto.pb.h"
#include "database/mappers/types/Mapper.h"

namespace google::protobuf
{
class Message;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A server trigger as the store loads it.
struct CAutomationTriggerData
{
    Brix::Common::DataDefinition::Common::Uuid uuid;
    Brix::Common::DataDefinition::StaticObject::StaticObjectData objectData;
    Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration configuration;
    Brix::Common::DataDefinition::Common::Uuid owner;
};

/// A server task as the store loads it.
struct CAutomationTaskData
{
    Brix::Common::DataDefinition::Common::Uuid uuid;
    Brix::Common::DataDefinition::StaticObject::StaticObjectData objectData;
    Brix::Common::DataDefinition::Task::ServerTaskConfiguration configuration;
    Brix::Common::DataDefinition::Common::Uuid owner;
    std::int32_t ownerUserType = 0;  ///< 1 native user, 2 domain user
    std::string ownerUserName;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

namespace Brix::Common::Database
{

/// Server tasks and triggers as the automation engine runs them
/// (MapperType::ActionsMapperServerTasks). Operations that take a user check
/// that user's read right (use for writing and clearing a trigger's state)
/// unless it is the system user; the listing of triggers checks nothing. The
/// computer and group questions are answered from the access hierarchy.
class IActionsMapperServerTasks : public virtual IMapper
{
public:
    using TriggerPtr = std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationTriggerData>;
    using TaskPtr = std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationTaskData>;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;

    virtual TriggerPtr GetSimpleServerTrigger(const std::string& user, bool withConfiguration,
                                              const Uuid& trigger) = 0;
    virtual TaskPtr GetSimpleServerTask(const std::string& user, bool withConfiguration,
                                        const Uuid& task) = 0;
    virtual void GetSimpleServerTriggers(const std::string& user, bool withConfiguration, bool onlyEnabled,
                                         bool onlyValid, bool onlyUserEnabled,
                                         std::vector<TriggerPtr>& triggers) = 0;
    virtual void GetSimpleServerTasksForTrigger(const std::string& user, bool withConfiguration,
                                                const std::string& trigger, std::vector<TaskPtr>& tasks) = 0;
    virtual void SetServerTriggerState(const std::string& user, const Uuid& trigger, bool enabled,
                                       const google::protobuf::Message& state) = 0;
    /// True when the trigger has a state; without one both outputs stay as they were.
    virtual bool GetServerTriggerState(const std::string& user, const Uuid& trigger, bool& enabled,
                                       google::protobuf::Message& state) = 0;
    virtual void ClearServerTriggerState(const std::string& user, const Uuid& trigger) = 0;
    virtual std::string GetComputerName(const Uuid& computer) = 0;
    virtual void GetGroupPathByComputerUuid(const std::string& computer, const std::string& unused,
                                            std::vector<std::string>& groupIds,
                                            std::vector<std::string>& groupNames) = 0;
    /// Appends the group and then its ancestors.
    virtual void GetGroupPath(const std::string& group, std::vector<std::string>& ancestors) = 0;
    virtual bool IsComputerMuted(const std::string& computer) = 0;
};

}  // namespace Brix::Common::Database
