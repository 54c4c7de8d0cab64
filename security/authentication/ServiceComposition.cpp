// The bus plumbing that every service group of the authentication module
// repeats: its processor, its reply processor, its channel and their
// subscriptions.
#include <utility>

#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ReplyProcessor.h"
#include "security/authentication/AuthenticationModule.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/MessageChannel.h"

namespace Brix::Authentication::Server
{

CAuthenticationModule::ServiceGroup CAuthenticationModule::MakeServiceGroup(
    const std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor>& processor)
{
    ServiceGroup group;
    group.processor = processor;
    group.replies = std::make_shared<Brix::Common::Module::CReplyProcessor>(GetBus(), GetIdGenerator());
    auto bridge = m_bridge;
    group.channel = std::make_shared<CMessageChannel>(
        [bridge](const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
        { bridge->SendMessage(message); },
        group.processor, group.replies);
    return group;
}

void CAuthenticationModule::SubscribeServiceGroup(const ServiceGroup& group,
                                                  std::vector<Brix::Common::Kernel::MessageType> replyTypes)
{
    // GetMessageTypes answers the bound types in ascending order.
    SubscribeWithProcessor(group.processor->GetMessageTypes(), group.processor);
    replyTypes.push_back(Brix::Common::Kernel::MT_ResponseException);
    SubscribeWithProcessor(replyTypes, group.replies);
}

}  // namespace Brix::Authentication::Server
