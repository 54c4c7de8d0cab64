/*
 * Declares the kernel resource through which callers exchange push messages and have certificate
 * chains verified. Adding a listener or subscribing returns a 64-bit number and the matching
 * removal takes such a number, so a caller has to keep it. Instances differ only in their module
 * manager, logger and registration flag.
 */
#pragma once

#include <memory>

#include "kernel/interfaces/PushNotificationService.h"
#include "kernel/modhost/ModuleManager.h"

namespace spdlog
{
// A forward declaration is enough because the header only names a shared pointer to the logger,
// which spares includers the spdlog headers.
class logger;
}

namespace Brix::Kernel::Common
{

/// The push-notification service over the push backend module. The
/// listener, topic and subscription registries and the delegate are
/// process-wide, as the backend's callbacks carry only context values; they
/// outlive every instance.
class CPushNotificationServiceResource : public ::Brix::Common::Kernel::IPushNotificationServiceResource
{
public:
    CPushNotificationServiceResource(std::shared_ptr<ModuleHost::CModuleManager> moduleManager,
                                     std::shared_ptr<spdlog::logger> logger);
    ~CPushNotificationServiceResource() override;

    ::Brix::Common::Kernel::ResourceType GetResourceType() const override;
    std::uint64_t AddListener(const MessageFunction& onMessage, const TokenFunction& onToken) override;
    std::uint64_t AddListener(MessageFunction&& onMessage, TokenFunction&& onToken) override;
    void RemoveListener(std::uint64_t listener) override;
    std::uint64_t Subscribe(const std::string& topic, TopicFunction subscriber) override;
    void Unsubscribe(std::uint64_t subscription) override;
    std::string CreateTopic(const std::string& topic, bool recreate) override;
    void DeleteTopic(const std::string& topic) override;
    void Publish(const std::string& topic, const std::string& message) override;
    void Configure(std::int32_t timeoutMs, const std::string& clientIdentity,
                   const ::Brix::Common::DataDefinition::Common::HttpProxy* proxy,
                   const std::string& instanceId) override;
    std::uint32_t VerifyCertificateChain(const std::uint8_t* chain, std::size_t length, std::uint32_t flags,
                                         const char* hostName, std::uint32_t* verdict) override;
    void SetVerifyCertificateChainDelegate(VerifyDelegate delegate) override;

private:
    // Shared ownership keeps the module manager alive for at least as long as this instance holds
    // it.
    std::shared_ptr<ModuleHost::CModuleManager> m_moduleManager;
    // Belongs to one instance and starts false, unlike the process-wide registries, so a second
    // instance does not see a value set in the first.
    bool m_clientRegistered = false;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Kernel::Common
