#pragma once
// The status records of a server task's run (log type 10129), posted while
// the run goes on.
#include <cstdint>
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

namespace Brix::Users::Server
{

/// Statuses of a server task's run.
enum class ServerTaskStatus : std::int64_t
{
    Running = 20,
    Finished = 30,
    FinishedWithError = 40,
};

/// A new status record of the run that `task` describes: the status, the
/// severity, the message identifier as its progress, the trace text, the
/// current time, `source` (the product instance identifier) and the task's
/// three identifiers.
std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeAuditEventLog(
    const std::string& source, const Brix::Common::Message::CTask& task, std::uint64_t messageId,
    const std::string& trace, ServerTaskStatus status, std::int64_t severity);

}  // namespace Brix::Users::Server
