/*
 * Turns one step of a server task's run into an event log record ready to send. It creates the
 * message, fills its record column by column and freezes it before handing it out, so callers get
 * a finished object.
 */
#include "messages/logs/ServerTaskTraceLog.h"

#include "database/logs/LogTypeColumns.h"
#include "messages/base/Task.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Common::Message::Logs
{

std::shared_ptr<CEventLogReceived> MakeServerTaskTraceLog(const std::string& source, const CTask& task,
                                                          std::uint64_t messageCode, const std::string& trace,
                                                          ServerTaskStatus status, std::int64_t severity)
{
    namespace Columns = Brix::Common::Logs::LogTypeColumns::TASK_SERVER_STATUS;
    auto record = std::make_shared<CEventLogReceived>(Columns::MessageType);
    // The reference stays valid after the temporary shared pointer is gone, because the message
    // keeps its own.
    auto& symbols = *record->GetSymbolContainer();
    // Stores the enum's number, so Failed is written as 40.
    symbols.SetInt64(Columns::Status, static_cast<std::int64_t>(status));
    symbols.SetInt64(Columns::Severity, severity);
    symbols.SetResourceId(Columns::Progress, static_cast<std::int64_t>(messageCode));
    symbols.SetString(Columns::Trace, trace);
    symbols.AddCurrentTime(Columns::Occurred);
    symbols.SetUuid(Columns::SourceUuid, source);
    symbols.SetUuid(Columns::TaskId, task.GetTaskUuid().uuid());
    symbols.SetUuid(Columns::TriggerId, task.GetTriggerUuid().uuid());
    symbols.SetUuid(Columns::InstanceId, task.GetExecutionUuid().uuid());
    symbols.SetInt64(Columns::DeltaAction, 1);
    // Must come after the last setter, since it also locks the record.
    record->SetReadOnly();
    return record;
}

}  // namespace Brix::Common::Message::Logs
