#pragma once

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <map>
#include <memory>

#include "kernel/interfaces/Bus.h"
#include "kernel/interfaces/IdGenerator.h"
#include "kernel/module/MessageProcessor.h"
#include "messages/base/ModuleRequest.h"

namespace Brix::Common::Module
{

/// Pairs responses with the requests its module waits for. One per module;
/// it handles the module's reply inbox, so responses never wait behind the
/// handler that is waiting for them.
class CReplyProcessor : public IMessageProcessor
{
public:
    CReplyProcessor(Kernel::IBusResourcePtr bus, Kernel::IIdGeneratorResourcePtr idGenerator);
    ~CReplyProcessor() override = default;

    /// Stamps the request with a fresh identifier, sends it and waits for the
    /// response with that identifier, at most `timeoutSeconds` per wait.
    /// Throws CMessageSendRecieveTimeoutException on time-out; the bus's error
    /// when nobody subscribed the request. The wait is an interruption point.
    std::shared_ptr<CResponse> SendReceive(const std::shared_ptr<CRequest>& request,
                                           const Kernel::CUserContextPtr& userContext,
                                           unsigned timeoutSeconds);

    /// Stores a response for its waiting sender; a response nobody waits for
    /// is dropped. Throws for a message that is not a response.
    void ProcessMessage(const std::shared_ptr<Kernel::IMessage>& message) override;

    /// The reply inbox's direct delivery, on the responder's thread: stores
    /// a response for its waiting sender (and drops one nobody waits for,
    /// as ProcessMessage does) and answers true; false for a message that is
    /// not a response, which then takes the queue and the inbox thread.
    bool DeliverDirect(const Kernel::IMessagePtr& message);

    /// Number of requests waiting for their responses.
    std::size_t PendingCount() const;

private:
    struct CResponseData
    {
        boost::condition_variable condition;
        std::shared_ptr<CResponse> response;
        // Set with the response, under the mutex; the waiting sender polls
        // it briefly before it blocks on the condition.
        std::atomic<bool> arrived{false};
    };

    void Store(std::shared_ptr<CResponse> response);

    mutable boost::mutex m_mutex;
    std::map<std::uint64_t, std::shared_ptr<CResponseData>> m_pending;
    Kernel::IBusResourcePtr m_bus;
    Kernel::IIdGeneratorResourcePtr m_idGenerator;
};

using CReplyProcessorPtr = std::shared_ptr<CReplyProcessor>;

}  // namespace Brix::Common::Module
