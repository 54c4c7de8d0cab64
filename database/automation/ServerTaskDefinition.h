#pragma once

// What the automation store takes and reports for server tasks, server
// triggers and notifications: the console interface a call comes through,
// the definitions of a task and a trigger, the texts kept beside them, and
// what a task change did to its trigger.

#include <cstdint>
#include <string>
#include <vector>

#include "DataDefinition/Installers/repositorypackage_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/Task/servertaskconfiguration_proto.pb.h"
#include "DataDefinition/Trigger/servertriggerconfiguration_proto.pb.h"

namespace Brix::Common::Database
{

/// The console interface through which a server task is handled. A
/// notification (a task of type SEND_NOTIFICATION) belongs to the
/// Notifications interface, every other task to the Tasks-Triggers one.
enum class AutomationApi : std::int32_t
{
    TasksTriggers = 0,
    Notifications = 1,
};

/// What a task change did to the task's trigger.
enum class ServerTriggerChange : std::int32_t
{
    None = 0,
    Created = 1,
    Modified = 2,
    Replaced = 3,
    Removed = 4,
};

/// What is kept beside a server task. Each list is stored as one text of
/// its elements joined by ", ", cut with "..." to fit 1023 characters.
struct ServerTaskMetadata
{
    std::vector<std::string> mailRecipients;
    std::vector<std::string> reportNames;
    std::string fileSystemPath;
};

/// The texts kept beside a server trigger.
struct ServerTriggerMetadata
{
    std::string description;
    std::string timeSpecification;
    std::string metadataConfiguration;
};

/// A server task as the console creates or changes it.
struct ServerTaskDefinition
{
    Brix::Common::DataDefinition::StaticObject::StaticObjectData data;
    Brix::Common::DataDefinition::Task::ServerTaskConfiguration configuration;
    /// Uuid texts of the static objects the configuration names.
    std::vector<std::string> references;
    std::vector<Brix::Common::DataDefinition::Repository::RepositoryPackage> packages;
    ServerTaskMetadata metadata;
};

/// A server trigger as the console creates or changes it.
struct ServerTriggerDefinition
{
    Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration configuration;
    /// Uuid texts of the static objects the configuration names.
    std::vector<std::string> references;
    std::vector<Brix::Common::DataDefinition::Repository::RepositoryPackage> packages;
    ServerTriggerMetadata metadata;
};

}  // namespace Brix::Common::Database
