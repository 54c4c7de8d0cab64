#pragma once

#include <boost/thread/mutex.hpp>
#include <memory>
#include <string>
#include <vector>

#include "kernel/interfaces/Bus.h"
#include "kernel/interfaces/IdGenerator.h"
#include "kernel/interfaces/Module.h"
#include "kernel/module/MessageProcessor.h"
#include "messages/base/ModuleRequest.h"

namespace Brix::Common::Kernel
{
class IInstallConfigurationResource;
class IConfigurationResource;
}  // namespace Brix::Common::Kernel

namespace Brix::Common::Module
{

class CMessageProcessorThreadHolder;
class CReplyProcessor;

/// Base of every server module: its life cycle as the kernel drives it, its
/// shared resources, its inboxes on the bus with one on-demand thread each,
/// and the means to send messages and requests. A module binds its handlers
/// in OnInitialize (see CFunctionCallMessageProcessor) and adds its own work
/// in the other hooks, which run as the system user.
///
/// Life-cycle calls come from the kernel's thread, never from one of the
/// module's own processor threads. A module is stopped (forced, at the
/// latest) before it is destroyed.
class CCommonModule : public Kernel::IModule
{
public:
    ~CCommonModule() override;

    /// Takes the bus (1), identifier generator (4), install configuration (2)
    /// and configuration (10) from the collection, makes the reply processor
    /// and calls OnInitialize. Fails with the collection's errors when one is
    /// missing or of the wrong interface.
    void Initialize(const Kernel::CResourceCollectionPtr& resources) override;
    /// Lets every inbox work (queued messages first), then OnStart.
    void Start() override;
    /// Sets the stopping flag, then OnPrepareStop.
    void PrepareStop() override;
    /// OnStop, then ends the inbox threads. Without force it refuses (false,
    /// and the module goes on working, OnStart runs again) while a handler
    /// runs or messages wait; with force it interrupts the threads.
    bool Stop(bool force) override;

    /// Sends a message on the bus under the calling thread's user context.
    void SendMessage(const std::shared_ptr<Kernel::IMessage>& message);
    /// Sends a request and waits for its response (see CReplyProcessor). A
    /// response of type 0 rethrows the responder's exception with its class.
    std::shared_ptr<CResponse> SendRequest(const std::shared_ptr<CRequest>& request,
                                           unsigned timeoutSeconds = 65);
    /// SendRequest followed by a check of the response's class.
    template <class Response>
    std::shared_ptr<Response> SendRequestAs(const std::shared_ptr<CRequest>& request,
                                            unsigned timeoutSeconds = 65);

    /// One more inbox with its own thread, for `processor`, subscribed to
    /// every listed type. Only from OnInitialize.
    void SubscribeWithProcessor(const std::vector<Kernel::MessageType>& types,
                                const std::shared_ptr<IMessageProcessor>& processor);
    /// Appends type 0 (every exception response) to `responseTypes` and
    /// subscribes them with the reply processor. Only from OnInitialize.
    void SubscribeMessages(std::vector<Kernel::MessageType>& responseTypes);
    bool IsSubscribed(const std::shared_ptr<Kernel::IMessage>& message) const;
    /// True from PrepareStop on, for good.
    bool IsStopping() const;

    const std::shared_ptr<Kernel::IInstallConfigurationResource>& GetInstallConfiguration() const
    {
        return m_installConfiguration;
    }
    const Kernel::IIdGeneratorResourcePtr& GetIdGenerator() const { return m_idGenerator; }
    const Kernel::IBusResourcePtr& GetBus() const { return m_bus; }
    const std::shared_ptr<Kernel::IConfigurationResource>& GetConfiguration() const
    {
        return m_configuration;
    }
    const std::shared_ptr<CReplyProcessor>& GetReplyProcessor() const { return m_replyProcessor; }
    /// The product instance identifier of the install configuration: the
    /// source of the module's audit entries.
    std::string GetProductInstanceId() const;

    /// Makes the calling thread act as the built-in system user, unless it
    /// already does.
    static void EnsureSystemUser();

protected:
    CCommonModule();

    virtual void OnInitialize(const Kernel::CResourceCollectionPtr& resources);
    virtual void OnStart();
    virtual void OnPrepareStop();
    virtual bool OnStop(bool force);

private:
    void ResumeAll();
    // Interrupts every inbox thread, then waits for all of them to end.
    void EndThreads();

    Kernel::IBusResourcePtr m_bus;
    Kernel::IIdGeneratorResourcePtr m_idGenerator;
    std::shared_ptr<Kernel::IInstallConfigurationResource> m_installConfiguration;
    std::shared_ptr<Kernel::IConfigurationResource> m_configuration;
    std::shared_ptr<CReplyProcessor> m_replyProcessor;
    std::vector<std::shared_ptr<CMessageProcessorThreadHolder>> m_holders;
    mutable boost::mutex m_mutex;
    bool m_stopping = false;
};

/// Checks that a response is of class Response; the texts name the request's
/// type number, the expected type and the type that arrived.
template <class Response>
std::shared_ptr<Response> CheckResponseType(const std::shared_ptr<CRequest>& request,
                                            const std::shared_ptr<CResponse>& response);

}  // namespace Brix::Common::Module

#include "kernel/module/CommonModule.inl"
