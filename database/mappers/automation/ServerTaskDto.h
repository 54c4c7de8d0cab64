#pragma once

// What the console interfaces of server tasks (Notifications, Tasks-Triggers)
// share in handing out their transfer objects.

#include <cstdint>
#include <string>

#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A task's trigger is changed under the guard checked on the task itself:
/// every registered change draws a newer guard, so the trigger's is always
/// newer than the task's that the caller read.
inline constexpr std::int64_t kUnderTaskGuard = -1;

Brix::Common::DataDefinition::Common::Uuid UuidMessage(const std::string& text);

/// Copies every field of a loaded task into the caller's object through its
/// setters, so that the caller's object keeps its own write control.
void CopyServerTaskDto(const Brix::Common::Message::TasksTriggers::CServerTaskDTO& from,
                       Brix::Common::Message::TasksTriggers::CServerTaskDTO& to);
/// The same for a trigger.
void CopyServerTriggerDto(const Brix::Common::Message::TasksTriggers::CServerTriggerDTO& from,
                          Brix::Common::Message::TasksTriggers::CServerTriggerDTO& to);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
