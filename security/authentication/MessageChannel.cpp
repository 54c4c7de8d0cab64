/*
 * Posts and requests leave by different routes but share one closed flag, guarded by one mutex. A
 * post looks at the flag before it goes out; a request looks only after its response is back, so
 * Close does not cut short a request that is already waiting.
 */
#include "security/authentication/MessageChannel.h"

#include <stdexcept>
#include <utility>

#include "kernel/module/ReplyProcessor.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Authentication::Server
{

CMessageChannel::CMessageChannel(
    Poster post, std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> processor,
    std::shared_ptr<Brix::Common::Module::CReplyProcessor> replies)
    : m_post(std::move(post)), m_processor(std::move(processor)), m_replies(std::move(replies))
{
}

void CMessageChannel::Send(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    // Held while posting, so no post starts after Close has returned.
    std::lock_guard lock(m_mutex);
    // The poster runs with the non-recursive mutex held, so it must not call back into this
    // channel on the same thread.
    if (!m_closed)
        m_post(message);
}

std::shared_ptr<Brix::Common::Module::CResponse> CMessageChannel::SendRequest(
    const std::shared_ptr<Brix::Common::Module::CRequest>& request)
{
    // Not under the lock: several requests may wait at once.
    auto response = m_replies->SendReceive(request, Brix::Common::Security::CUserContext::GetCurrent(),
                                           kRequestTimeoutSeconds);
    // The flag is read after the wait, so a Close during it turns a raised error into a returned
    // one.
    std::lock_guard lock(m_mutex);
    if (!m_closed && response->GetType() == Brix::Common::Kernel::MT_ResponseException)
    {
        if (const auto* failure =
                dynamic_cast<const Brix::Common::Module::CResponseException*>(response.get()))
            failure->RethrowException();
        throw std::runtime_error("Wrong response exception message type");
    }
    return response;
}

void CMessageChannel::Close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

}  // namespace Brix::Authentication::Server
