/*
 * Drives a module through initialising, starting and stopping, and links its inboxes to the bus.
 * Initialising fetches the shared resources and lets the derived module subscribe, which fills the
 * list of thread holders that starting, stopping and destruction later walk through. That list has
 * no lock of its own, so it must not grow once the threads run. Requests go out through the reply
 * processor, and their responses come back through an inbox that hands them directly to the
 * waiting thread where possible.
 */
#include "kernel/module/CommonModule.h"

#include <spdlog/spdlog.h>

#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/MessageProcessorThreadHolder.h"
#include "kernel/module/ModuleLogger.h"
#include "kernel/module/ReplyProcessor.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Common::Module
{

using Kernel::ResourceType;

CCommonModule::CCommonModule() = default;

// The derived module's members are already destroyed when this runs, so handlers that use them
// must have ended in Stop. After a forced Stop the holders are still listed, and EndThreads goes
// over them a second time.
CCommonModule::~CCommonModule()
{
    // No handler may run once the module is gone: end every thread first.
    EndThreads();
}

// Interrupting all threads before joining the first lets them wind down side by side: three
// handlers that each need two seconds cost about two seconds, not six. Called from one of these
// threads, the join would wait for itself.
void CCommonModule::EndThreads()
{
    for (const auto& holder : m_holders)
    {
        holder->Interrupt();
    }
    for (const auto& holder : m_holders)
    {
        holder->Join();
    }
}

void CCommonModule::Initialize(const Kernel::CResourceCollectionPtr& resources)
{
    m_bus = resources->GetResourceAs<Kernel::IBusResource>(ResourceType::Bus);
    m_idGenerator = resources->GetResourceAs<Kernel::IIdGeneratorResource>(ResourceType::IdGenerator);
    m_installConfiguration =
        resources->GetResourceAs<Kernel::IInstallConfigurationResource>(ResourceType::InstallConfiguration);
    m_configuration =
        resources->GetResourceAs<Kernel::IConfigurationResource>(ResourceType::ServerConfiguration);
    // Needs the bus and the identifier generator fetched above, and must exist before
    // OnInitialize, where SubscribeMessages uses it.
    m_replyProcessor = std::make_shared<CReplyProcessor>(m_bus, m_idGenerator);
    OnInitialize(resources);
}

void CCommonModule::ResumeAll()
{
    for (const auto& holder : m_holders)
    {
        holder->ResumeIfNoThread();
    }
}

void CCommonModule::Start()
{
    EnsureSystemUser();
    // The inboxes work before OnStart runs, so whatever a handler needs must be ready by the end
    // of OnInitialize.
    ResumeAll();
    OnStart();
}

void CCommonModule::PrepareStop()
{
    GetModuleLogger()->debug("Prepare to stop module:{}", GetName());
    {
        // Held for the flag only. The mutex is not recursive, so an OnPrepareStop that asks
        // IsStopping would block forever if the lock were still held.
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_stopping = true;
    }
    EnsureSystemUser();
    OnPrepareStop();
}

bool CCommonModule::Stop(bool force)
{
    const auto logger = GetModuleLogger();
    logger->debug("Stop module:{}", GetName());
    EnsureSystemUser();
    // A refusal by the hook ends the call before any thread is touched, with force as well.
    if (!OnStop(force))
    {
        logger->debug("module:{} OnStop() failed", GetName());
        return false;
    }
    if (force)
    {
        EndThreads();
    }
    else
    {
        for (const auto& holder : m_holders)
        {
            // Holders are stopped one by one, so a busy second inbox is found when the first has
            // already stopped; ResumeAll brings that one back. OnStart must therefore bear being
            // run more than once, and IsStopping stays true after the refusal.
            if (!holder->StopIfIdle())
            {
                // Work is waiting or running: refuse and go on working.
                ResumeAll();
                OnStart();
                return false;
            }
        }
    }
    logger->debug("module:{} OnStop() success", GetName());
    return true;
}

void CCommonModule::SendMessage(const std::shared_ptr<Kernel::IMessage>& message)
{
    m_bus->SendMessage(message, Security::CUserContext::GetCurrent());
}

std::shared_ptr<CResponse> CCommonModule::SendRequest(const std::shared_ptr<CRequest>& request,
                                                      unsigned timeoutSeconds)
{
    auto response =
        m_replyProcessor->SendReceive(request, Security::CUserContext::GetCurrent(), timeoutSeconds);
    if (response->GetType() != Kernel::MT_ResponseException)
    {
        return response;
    }
    if (const auto* failure = dynamic_cast<const CResponseException*>(response.get()))
    {
        failure->RethrowException();
    }
    // Reached when the message has the exception type but is not a CResponseException.
    throw std::runtime_error("Wrong response exception message type");
}

void CCommonModule::SubscribeWithProcessor(const std::vector<Kernel::MessageType>& types,
                                           const std::shared_ptr<IMessageProcessor>& processor)
{
    // All listed types share this one inbox and its thread, so a slow handler holds up the others;
    // types that must not wait for each other need separate calls.
    auto holder = CMessageProcessorThreadHolder::Create(*this, processor);
    for (const auto type : types)
    {
        m_bus->Subscribe(holder->GetInbox(), type);
    }
    m_holders.push_back(std::move(holder));
}

void CCommonModule::SubscribeMessages(std::vector<Kernel::MessageType>& responseTypes)
{
    responseTypes.push_back(Kernel::MT_ResponseException);
    auto holder = CMessageProcessorThreadHolder::Create(*this, m_replyProcessor);
    // A response goes straight from the responder's thread to the thread
    // that waits for it; the reply inbox's own thread only sees what the
    // reply processor does not take there. The bus keeps the inbox beyond
    // the module, so it must not keep the reply processor alive.
    std::weak_ptr<CReplyProcessor> replies = m_replyProcessor;
    // Set before the subscriptions, so no response can reach the inbox without it. The result is
    // false when the reply processor is gone or does not take the message.
    holder->GetInbox()->SetDirectDelivery(
        [replies](const Kernel::IMessagePtr& message)
        {
            const auto processor = replies.lock();
            return processor && processor->DeliverDirect(message);
        });
    for (const auto type : responseTypes)
    {
        m_bus->Subscribe(holder->GetInbox(), type);
    }
    m_holders.push_back(std::move(holder));
}

bool CCommonModule::IsSubscribed(const std::shared_ptr<Kernel::IMessage>& message) const
{
    return m_bus->IsSubscribed(message);
}

bool CCommonModule::IsStopping() const
{
    // Handlers on the inbox threads may ask while the kernel's thread sets the flag in
    // PrepareStop.
    boost::lock_guard<boost::mutex> lock(m_mutex);
    return m_stopping;
}

std::string CCommonModule::GetProductInstanceId() const
{
    // With an empty identifier CAuditLog leaves the source column unset.
    return m_installConfiguration ? m_installConfiguration->GetProductInstanceID() : std::string();
}

void CCommonModule::EnsureSystemUser()
{
    const auto current = Security::CUserContext::GetCurrent();
    if (current->GetUserUuid() == Security::CSystemUser::Uuid)
    {
        return;
    }
    // The context is not put back afterwards, so what this thread sends later through SendMessage
    // or SendRequest also goes out as the system user.
    Security::CUserContext::SetCurrent(
        std::make_shared<Security::CUserContext>(std::make_shared<Security::CSystemUser>()));
}

void CCommonModule::OnInitialize(const Kernel::CResourceCollectionPtr&) {}

void CCommonModule::OnStart() {}

void CCommonModule::OnPrepareStop() {}

// Agrees to stop by default; the threads are then still checked or interrupted by Stop.
bool CCommonModule::OnStop(bool)
{
    return true;
}

void ThrowNullResponse(Kernel::MessageType requestType)
{
    throw std::runtime_error("Received null response for request type " + std::to_string(requestType));
}

// For request type 40, expected type 41 and received type 12 the text ends in "for request type
// 40. Expected 41, got 12."
void ThrowWrongResponseType(Kernel::MessageType requestType, Kernel::MessageType expected,
                            Kernel::MessageType received)
{
    throw std::runtime_error("Received wrong response type for request type " + std::to_string(requestType) +
                             ". Expected " + std::to_string(expected) + ", got " + std::to_string(received) +
                             ".");
}

}  // namespace Brix::Common::Module
