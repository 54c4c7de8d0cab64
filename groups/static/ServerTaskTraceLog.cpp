#include "groups/static/ServerTaskTraceLog.h"

#include "database/logs/LogTypeColumns.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "messages/base/Task.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::StaticGroups::Server
{

std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskTraceLog(
    const std::string& source, const Brix::Common::Message::CTask& task, std::uint64_t messageCode,
    const std::string& trace, std::int32_t status, std::int32_t severity)
{
    namespace Columns = Brix::Common::Logs::LogTypeColumns::TASK_SERVER_STATUS;
    auto record = std::make_shared<Brix::Common::Message::Logs::CEventLogReceived>(Columns::MessageType);
    auto& symbols = *record->GetSymbolContainer();
    symbols.SetInt64(Columns::Severity, severity);
    symbols.SetUuid(Columns::SourceUuid, source);
    symbols.AddCurrentTime(Columns::Occurred);
    symbols.SetInt64(Columns::DeltaAction, 1);
    symbols.SetUuid(Columns::TaskId, task.GetTaskUuid().uuid());
    symbols.SetUuid(Columns::InstanceId, task.GetExecutionUuid().uuid());
    symbols.SetUuid(Columns::TriggerId, task.GetTriggerUuid().uuid());
    symbols.SetResourceId(Columns::Progress, static_cast<std::int64_t>(messageCode));
    symbols.SetInt64(Columns::Status, status);
    symbols.SetString(Columns::Trace, trace);
    record->SetReadOnly();
    return record;
}

std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskTraceLogFromException(
    const std::string& source, const Brix::Common::Message::CTask& task,
    const Brix::Common::Module::CLocalizedException& failure, std::int32_t severity)
{
    return MakeServerTaskTraceLog(source, task, failure.GetLocalizedTextId(), failure.what(), kTaskFailed,
                                  severity);
}

std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskFailureTraceLog(
    const std::string& source, const Brix::Common::Message::CTask& task, const std::exception_ptr& failure)
{
    constexpr std::int32_t kFailureSeverity = 4;
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const Brix::Common::Module::CLocalizedException& error)
    {
        return MakeServerTaskTraceLogFromException(source, task, error, kFailureSeverity);
    }
    catch (const Brix::Common::Security::CSecurityException& error)
    {
        return MakeServerTaskTraceLog(source, task, 0x100000006, error.what(), kTaskFailed, kFailureSeverity);
    }
    catch (const Brix::Common::Database::CDatabaseException& error)
    {
        return MakeServerTaskTraceLog(source, task, 0x100000008, error.what(), kTaskFailed, kFailureSeverity);
    }
    catch (const std::exception& error)
    {
        return MakeServerTaskTraceLog(source, task, 0x10000000C, error.what(), kTaskFailed, kFailureSeverity);
    }
}

}  // namespace Brix::StaticGroups::Server
