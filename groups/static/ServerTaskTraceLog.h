#pragma once
// The trace records (log type 10129) that server tasks send for each step of
// a run: status 20 at the start, 30 at the end, 40 on a failure.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace Brix::Common::Message
{
class CTask;
namespace Logs
{
class CEventLogReceived;
}
}  // namespace Brix::Common::Message

namespace Brix::Common::Module
{
class CLocalizedException;
}

namespace Brix::StaticGroups::Server
{

/// Statuses of a server task's run.
enum ServerTaskTraceStatus : std::int32_t
{
    kTaskRunning = 20,
    kTaskFinished = 30,
    kTaskFailed = 40,
};

/// A new read-only trace record of the run that `task` describes: severity,
/// `source` (the product instance identifier), the current time, delta
/// action 1, the task's three identifiers, `messageCode` as its progress,
/// the status and the trace text.
std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskTraceLog(
    const std::string& source, const Brix::Common::Message::CTask& task, std::uint64_t messageCode,
    const std::string& trace, std::int32_t status, std::int32_t severity);

/// The record of a failed step: the exception's text and message code,
/// status 40.
std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskTraceLogFromException(
    const std::string& source, const Brix::Common::Message::CTask& task,
    const Brix::Common::Module::CLocalizedException& failure, std::int32_t severity);

/// The record of a failed run for the exception in flight (`failure`):
/// a localized exception as above with severity 4; otherwise severity 4,
/// status 40, the exception's text and the code of its kind (security
/// 0x100000006, database 0x100000008, any other 0x10000000C).
std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskFailureTraceLog(
    const std::string& source, const Brix::Common::Message::CTask& task, const std::exception_ptr& failure);

}  // namespace Brix::StaticGroups::Server
