/*
 * Gives tests the endpoint's own list of response types, so the two cannot drift apart.
 */
#include "network/agentserver/testing/EndpointModule.h"

#include "network/agentserver/ResponseTypes.h"

namespace Brix::Testing
{

std::vector<Brix::Common::Kernel::MessageType> AgentResponseTypes()
{
    // The qualification is needed: the bare name would call this function again without end.
    return Brix::NetworkGrpc::ServerGrpcVanilla::AgentResponseTypes();
}

}  // namespace Brix::Testing
