#pragma once

#include <spdlog/spdlog.h>

#include <exception>

#include "DataDefinition/Network/connection_proto.pb.h"
#include "Services/Replication/rpc_common_definitions.pb.h"
#include "network/replication/DeviceAuthentication.h"

namespace Brix::Replication
{

/// Runs one synchronous agent handler: the processing line, the checks
/// (`check` fills the identity and answers whether the request passed), the
/// work, then the processed line with `responseText` of the response; a
/// failure answers INTERNAL_ERROR alone.
template <class Request, class Response, class Check, class Work, class ResponseText>
void RunAgentHandler(spdlog::logger& logger, const char* handler, const Request& request,
                     const Brix::Common::DataDefinition::Network::Connection& peer, Response& response,
                     Check check, Work work, ResponseText responseText)
{
    try
    {
        if (logger.should_log(spdlog::level::debug))
            logger.debug("{}: Processing request '{}' from remote peer {{ {} }}", handler,
                         GetRequestLogText(request), peer.ShortDebugString());
        CDeviceIdentity identity;
        if (!check(identity))
            return;
        work(identity);
    }
    catch (const std::exception& error)
    {
        logger.error("{}: Failed to process request with error: {}", handler, error.what());
        response.Clear();
        response.mutable_status()->set_status(
            Brix::Common::Services::Replication::ResponseStatus::INTERNAL_ERROR);
    }
    if (logger.should_log(spdlog::level::debug))
        logger.debug("{}: Processed request with response '{}'", handler, responseText(response));
}

/// As above, the processed line with the response's short text form.
template <class Request, class Response, class Check, class Work>
void RunAgentHandler(spdlog::logger& logger, const char* handler, const Request& request,
                     const Brix::Common::DataDefinition::Network::Connection& peer, Response& response,
                     Check check, Work work)
{
    RunAgentHandler(logger, handler, request, peer, response, check, work,
                    [](const Response& answered) { return answered.ShortDebugString(); });
}

}  // namespace Brix::Replication
