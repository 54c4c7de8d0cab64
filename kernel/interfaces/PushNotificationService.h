#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::DataDefinition::Common
{
class HttpProxy;
}

namespace Brix::Common::Kernel
{

/// The push-notification service (resource 11): configures the push
/// backend, fans its messages and tokens out to listeners, manages topics
/// and answers the backend's certificate-chain checks through a delegate.
/// Every operation may run on any thread; backend failures raise
/// std::runtime_error.
class IPushNotificationServiceResource : public IResource
{
public:
    /// (first text, second text) of a message.
    using MessageFunction = std::function<void(const std::string&, const std::string&)>;
    using TokenFunction = std::function<void(const std::string&)>;
    /// (topic, payload).
    using TopicFunction = std::function<void(const std::string&, const std::string&)>;
    /// (chain bytes, host name): true when the chain is acceptable.
    using VerifyDelegate = std::function<bool(const std::vector<std::uint8_t>&, const std::string&)>;

    /// Listeners take effect at the next dispatch, so a listener may add or
    /// remove listeners from inside its call.
    virtual std::uint64_t AddListener(const MessageFunction& onMessage, const TokenFunction& onToken) = 0;
    virtual std::uint64_t AddListener(MessageFunction&& onMessage, TokenFunction&& onToken) = 0;
    virtual void RemoveListener(std::uint64_t listener) = 0;
    virtual std::uint64_t Subscribe(const std::string& topic, TopicFunction subscriber) = 0;
    virtual void Unsubscribe(std::uint64_t subscription) = 0;
    virtual std::string CreateTopic(const std::string& topic, bool recreate) = 0;
    virtual void DeleteTopic(const std::string& topic) = 0;
    virtual void Publish(const std::string& topic, const std::string& message) = 0;
    /// `proxy` may be null.
    virtual void Configure(std::int32_t timeoutMs, const std::string& clientIdentity,
                           const DataDefinition::Common::HttpProxy* proxy, const std::string& instanceId) = 0;
    /// 0 with `*verdict` 0 (accepted) or 42 (refused); 7000 without a
    /// delegate and 7013 when the check failed, both leaving `*verdict`.
    virtual std::uint32_t VerifyCertificateChain(const std::uint8_t* chain, std::size_t length,
                                                 std::uint32_t flags, const char* hostName,
                                                 std::uint32_t* verdict) = 0;
    /// An empty function uninstalls the delegate.
    virtual void SetVerifyCertificateChainDelegate(VerifyDelegate delegate) = 0;
};

}  // namespace Brix::Common::Kernel
