#pragma once
// The trace record of a server task's failed step, made from the exception
// that stopped it.
#include <cstdint>
#include <memory>
#include <string>

#include "messages/logs/ServerTaskTraceLog.h"

namespace Brix::Common::Module
{
class CLocalizedException;
}

namespace Brix::StaticGroups::Server
{

/// The record of a failed step: the exception's text and message code,
/// status 40 (see `MakeServerTaskTraceLog`).
std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskTraceLogFromException(
    const std::string& source, const Brix::Common::Message::CTask& task,
    const Brix::Common::Module::CLocalizedException& failure, std::int64_t severity);

}  // namespace Brix::StaticGroups::Server
