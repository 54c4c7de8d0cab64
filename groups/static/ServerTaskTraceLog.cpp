#include "groups/static/ServerTaskTraceLog.h"

#include "kernel/module/InterModuleException.h"

namespace Brix::StaticGroups::Server
{

std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskTraceLogFromException(
    const std::string& source, const Brix::Common::Message::CTask& task,
    const Brix::Common::Module::CLocalizedException& failure, std::int64_t severity)
{
    using Brix::Common::Message::Logs::ServerTaskStatus;
    return Brix::Common::Message::Logs::MakeServerTaskTraceLog(
        source, task, failure.GetLocalizedTextId(), failure.what(), ServerTaskStatus::Failed, severity);
}

}  // namespace Brix::StaticGroups::Server
