#pragma once
// The identity services' tests on the real bus: a module that answers the
// identity provider's two bus requests on an inbox thread of their own with
// the handlers a test gives (the real provider or a scripted one), and hands
// out message channels whose requests reach those handlers, as the
// authentication module composes its services.
#include <functional>
#include <memory>
#include <string>

#include "kernel/module/CommonModule.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/MessageChannel.h"

namespace Brix::Authentication::Server
{
class IIdentityProviderServerService;
}

namespace Brix::Testing
{

class CIdentityHost : public Brix::Common::Module::CCommonModule
{
public:
    using ProofRequest = Brix::Common::Message::Authentication::CProofIdentityRequest;
    using ProofResponse = Brix::Common::Message::Authentication::CProofIdentityResponse;
    using ValidateRequest = Brix::Common::Message::Authentication::CValidateAuthenticatorsRequest;
    using ValidateResponse = Brix::Common::Message::Authentication::CValidateAuthenticatorsResponse;
    using ProofHandler = std::function<std::shared_ptr<ProofResponse>(const std::shared_ptr<ProofRequest>&)>;
    using ValidateHandler =
        std::function<std::shared_ptr<ValidateResponse>(const std::shared_ptr<ValidateRequest>&)>;

    CIdentityHost(ProofHandler proof, ValidateHandler validate);
    /// Answers both requests with the provider's operations.
    static std::shared_ptr<CIdentityHost> ForProvider(
        std::shared_ptr<Brix::Authentication::Server::IIdentityProviderServerService> provider);
    ~CIdentityHost() override { Stop(true); }

    std::string GetName() const override { return "AuthenticationModule"; }

    /// A channel on this host's reply processor; valid once initialised.
    std::shared_ptr<Brix::Authentication::Server::CMessageChannel> MakeChannel();

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;

private:
    ProofHandler m_proof;
    ValidateHandler m_validate;
};

/// A started host on a bus of its own; stopped when it goes.
struct StartedHost
{
    explicit StartedHost(std::shared_ptr<CIdentityHost> host);
    ~StartedHost();
    StartedHost(const StartedHost&) = delete;
    StartedHost& operator=(const StartedHost&) = delete;

    TestResources resources;
    std::shared_ptr<CIdentityHost> host;
};

}  // namespace Brix::Testing
