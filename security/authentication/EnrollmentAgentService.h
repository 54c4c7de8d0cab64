#pragma once
// The agents' enrolment: checks that an enrolment request carries a request
// and hands it to the handler chain; draws fresh fingerprint salts. Keeps no
// state that requests change: any thread.
#include <memory>

#include "security/authentication/interfaces/IEnrollmentAgentService.h"

namespace Brix::Authentication::Server
{

class IEntityEnrollmentHandlerChain;
class IMessageChannel;

class CEnrollmentAgentService : public IEnrollmentAgentService
{
public:
    /// Bytes of a fingerprint salt.
    static constexpr int kSaltLength = 16;

    CEnrollmentAgentService(std::shared_ptr<IMessageChannel> channel,
                            std::shared_ptr<IEntityEnrollmentHandlerChain> chain);

    void Start() override;
    void Stop() override;

    /// A request without its inner request is answered UNKNOWN_REQUEST
    /// (result type left unspecified); the chain answers the others.
    Brix::Common::Services::Authentication::RPCEnrollmentResponse Enroll(
        const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
        const Brix::Common::DataDefinition::Network::Connection& connection,
        const Brix::Common::DataDefinition::Common::UTCTime& received) override;
    Brix::Common::Services::Authentication::RPCGenerateDeviceFingerprintSaltResponse
    GenerateDeviceFingerprintSalt() override;

private:
    std::shared_ptr<IMessageChannel> m_channel;
    std::shared_ptr<IEntityEnrollmentHandlerChain> m_chain;
};

}  // namespace Brix::Authentication::Server
