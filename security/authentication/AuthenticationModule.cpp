#include "security/authentication/AuthenticationModule.h"

#include <stdexcept>

#include "kernel/module/FunctionCallMessageProcessor.h"

namespace Brix::Authentication::Server
{

CAuthenticationModule::CAuthenticationModule() = default;

CAuthenticationModule::~CAuthenticationModule() = default;

void CAuthenticationModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    using Brix::Common::Module::CFunctionCallMessageProcessor;
    m_processors.enrollmentServer = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.enrollmentAgent = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.identityProvider = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.agentAuthentication = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.identityVerifier = std::make_shared<CFunctionCallMessageProcessor>();
    m_processors.module = std::make_shared<CFunctionCallMessageProcessor>();
    RegisterBindings(m_processors);

    // A processor without bindings gets no subscription (and no thread):
    // its requests find no subscriber until its service is built.
    for (const auto& processor :
         {m_processors.enrollmentServer, m_processors.enrollmentAgent, m_processors.identityProvider,
          m_processors.agentAuthentication, m_processors.identityVerifier, m_processors.module})
    {
        const auto types = processor->GetMessageTypes();
        if (!types.empty())
            SubscribeWithProcessor(types, processor);
    }
    m_initialized = true;
}

void CAuthenticationModule::OnStart()
{
    if (m_started)
        return;
    if (!m_initialized)
        throw std::runtime_error(
            "CAuthenticationModule: The module can not be started, because it has not been initialized yet.");
    m_started = true;
}

void CAuthenticationModule::OnPrepareStop() {}

bool CAuthenticationModule::OnStop(bool)
{
    return true;
}

}  // namespace Brix::Authentication::Server
