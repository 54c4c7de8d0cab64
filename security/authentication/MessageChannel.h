#pragma once
// The authentication services' way onto the bus: posts messages that need no
// answer and sends requests, waiting for their responses. A closed channel
// drops posted messages and hands error responses back instead of raising
// them, so a stopping service sends nothing more and is not interrupted.
#include <functional>
#include <memory>
#include <mutex>

#include "messages/base/IMessage.h"

namespace Brix::Common::Module
{
class CFunctionCallMessageProcessor;
class CReplyProcessor;
class CRequest;
class CResponse;
}  // namespace Brix::Common::Module

namespace Brix::Authentication::Server
{

class IMessageChannel
{
public:
    virtual ~IMessageChannel() = default;
    /// Posts `message` without waiting; nothing once closed.
    virtual void Send(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) = 0;
    /// Sends `request` and waits for its response. While open an error
    /// response raises the responder's exception; once closed it is returned.
    virtual std::shared_ptr<Brix::Common::Module::CResponse> SendRequest(
        const std::shared_ptr<Brix::Common::Module::CRequest>& request) = 0;
    /// Closes the channel for good.
    virtual void Close() = 0;
};

class CMessageChannel : public IMessageChannel
{
public:
    /// Posts a message on the bus in the module's name, under the calling
    /// thread's user context.
    using Poster = std::function<void(const std::shared_ptr<Brix::Common::Kernel::IMessage>&)>;

    /// How long a request waits for its response.
    static constexpr unsigned kRequestTimeoutSeconds = 60;

    /// `processor` is the service's own processor, held for as long as the
    /// channel; `replies` receives the responses to the channel's requests.
    CMessageChannel(Poster post,
                    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> processor,
                    std::shared_ptr<Brix::Common::Module::CReplyProcessor> replies);

    void Send(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override;
    std::shared_ptr<Brix::Common::Module::CResponse> SendRequest(
        const std::shared_ptr<Brix::Common::Module::CRequest>& request) override;
    void Close() override;

private:
    Poster m_post;
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_processor;
    std::shared_ptr<Brix::Common::Module::CReplyProcessor> m_replies;
    std::mutex m_mutex;
    bool m_closed = false;
};

}  // namespace Brix::Authentication::Server
