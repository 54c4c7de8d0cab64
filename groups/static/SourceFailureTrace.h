#pragma once
// The failure record of a synchronisation source, by the kind of failure.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "groups/static/ServerTaskTraceLog.h"

namespace Brix::StaticGroups::Server
{

/// The status-40 record of a source's failure: a localized failure keeps its
/// own text and code, a security failure gets 0x100000006, a database failure
/// 0x100000008 and any other `otherCode`, each with the failure's text.
std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeSourceFailureTrace(
    const std::string& source, const Brix::Common::Message::CTask& task, const std::exception_ptr& failure,
    std::uint64_t otherCode);

}  // namespace Brix::StaticGroups::Server
