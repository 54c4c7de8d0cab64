#pragma once
// The trace record of a server task's failed step, made from the exception
// that stopped it.
#include <cstdint>
#include <exception>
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

/// The record of a failed run for the exception in flight (`failure`):
/// a localized exception as above with severity 4; otherwise severity 4,
/// status 40, the exception's text and the code of its kind (security
/// 0x100000006, database 0x100000008, any other `otherCode`).
std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskFailureTraceLog(
    const std::string& source, const Brix::Common::Message::CTask& task, const std::exception_ptr& failure,
    std::uint64_t otherCode = 0x10000000C);

}  // namespace Brix::StaticGroups::Server
