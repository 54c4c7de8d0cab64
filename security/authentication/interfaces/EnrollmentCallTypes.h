#pragma once
// Forward declarations of the types an enrolment call passes: the agent's
// request and the answer, the connection it came over and the time it
// reached the server.

namespace Brix::Common::Services::Authentication
{
class RPCEnrollmentRequest;
class RPCEnrollmentResponse;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Common::DataDefinition
{
namespace Network
{
class Connection;
}
namespace Common
{
class UTCTime;
}
}  // namespace Brix::Common::DataDefinition
