#pragma once
// The trace records (log type 10129) that a server task sends for each step
// of a run: status 20 at the start and while it goes on, 30 at the end, 40 on
// a failure.
#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Common::Message
{
class CTask;
}  // namespace Brix::Common::Message

namespace Brix::Common::Message::Logs
{
class CEventLogReceived;

/// Statuses of a server task's run.
enum class ServerTaskStatus : std::int64_t
{
    Running = 20,
    Finished = 30,
    Failed = 40,
};

/// A new read-only trace record of the run that `task` describes: the status,
/// the severity, `messageCode` as its progress, the trace text, the current
/// time, `source` (the product instance identifier), delta action 1 and the
/// task's three identifiers.
std::shared_ptr<CEventLogReceived> MakeServerTaskTraceLog(const std::string& source, const CTask& task,
                                                          std::uint64_t messageCode, const std::string& trace,
                                                          ServerTaskStatus status, std::int64_t severity);

}  // namespace Brix::Common::Message::Logs
