/*
 * Builds a bus module that answers two request types with two stored handlers, and a wrapper that
 * runs it for a scope. Initialising ties each handler to its request type and subscribes to both
 * requests and both responses. A channel from the module then sends through it and takes answers
 * from its reply processor.
 */
#include "security/authentication/tests/IdentityHost.h"

#include <utility>
#include <vector>

#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/testing/ModuleStop.h"
#include "security/authentication/interfaces/IIdentityProviderServerService.h"

namespace Brix::Testing
{

using namespace Brix::Common::Module;

CIdentityHost::CIdentityHost(ProofHandler proof, ValidateHandler validate)
    : m_proof(std::move(proof)), m_validate(std::move(validate))
{
}

std::shared_ptr<CIdentityHost> CIdentityHost::ForProvider(
    std::shared_ptr<Brix::Authentication::Server::IIdentityProviderServerService> provider)
{
    // Both lambdas hold the provider by shared pointer, so it lives at least as long as the
    // handlers.
    return std::make_shared<CIdentityHost>(
        [provider](const std::shared_ptr<ProofRequest>& request)
        {
            auto response = std::make_shared<ProofResponse>();
            response->SetResponse(provider->ProofIdentity(request->GetRequest()));
            return response;
        },
        [provider](const std::shared_ptr<ValidateRequest>& request)
        {
            auto response = std::make_shared<ValidateResponse>();
            response->SetResponse(provider->ValidateAuthenticators(request->GetRequest()));
            return response;
        });
}

std::shared_ptr<Brix::Authentication::Server::CMessageChannel> CIdentityHost::MakeChannel()
{
    // The send callback keeps a plain pointer to this host, so the host must outlive any sending
    // through the channel.
    return std::make_shared<Brix::Authentication::Server::CMessageChannel>(
        [this](const auto& message) { SendMessage(message); }, nullptr, GetReplyProcessor());
}

void CIdentityHost::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    auto processor = std::make_shared<CFunctionCallMessageProcessor>();
    processor->AddFunctionCall(
        ProofRequest::GetClassType(),
        std::make_shared<CSynchronousFunctionCall<CIdentityHost, ProofRequest, ProofResponse>>(*this,
                                                                                               m_proof));
    processor->AddFunctionCall(
        ValidateRequest::GetClassType(),
        std::make_shared<CSynchronousFunctionCall<CIdentityHost, ValidateRequest, ValidateResponse>>(
            *this, m_validate));
    SubscribeWithProcessor(processor->GetMessageTypes(), processor);
    // The host is also the asking side, since its channels send from here, so it subscribes to the
    // response types too.
    std::vector<Brix::Common::Kernel::MessageType> responses{ProofResponse::GetClassType(),
                                                             ValidateResponse::GetClassType()};
    SubscribeMessages(responses);
}

StartedHost::StartedHost(std::shared_ptr<CIdentityHost> started) : host(std::move(started))
{
    // Initialising comes first so that the subscriptions exist before the module starts.
    host->Initialize(resources.collection);
    host->Start();
}

StartedHost::~StartedHost()
{
    StopAndRelease(host);
}

}  // namespace Brix::Testing
