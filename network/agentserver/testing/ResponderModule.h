/*
 * Plays the answering side of a bus exchange in tests: a request of a listed type is recorded
 * first and then passed to a replaceable function, whose non-null result is posted back on the
 * bus.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/module/CommonModule.h"
#include "kernel/module/MessageProcessor.h"

namespace Brix::Testing
{

/// Answers the requests of the listed types through `answer`; an empty answer
/// keeps the request for the test.
class CResponderModule : public Brix::Common::Module::CCommonModule,
                         public Brix::Common::Module::IMessageProcessor
{
public:
    using Answer = std::function<std::shared_ptr<Brix::Common::Kernel::IMessage>(
        const std::shared_ptr<Brix::Common::Kernel::IMessage>&)>;

    explicit CResponderModule(std::vector<Brix::Common::Kernel::MessageType> types)
        : m_types(std::move(types))
    {
    }
    // Stops here, while the members that a running handler uses still exist.
    ~CResponderModule() override { Stop(true); }
    std::string GetName() const override { return "CResponderModule"; }

    void ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override
    {
        {
            std::lock_guard lock(mutex);
            received.push_back(message);
        }
        // Runs without the mutex, so the function may itself call ReceivedCount. It must be set
        // before the first request comes, since calling an empty std::function throws.
        if (auto response = answer(message))
            SendMessage(response);
    }

    std::size_t ReceivedCount()
    {
        std::lock_guard lock(mutex);
        return received.size();
    }

    Answer answer;
    std::mutex mutex;
    std::vector<std::shared_ptr<Brix::Common::Kernel::IMessage>> received;

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        // The empty deleter makes this pointer non-owning: it does not keep the module alive.
        SubscribeWithProcessor(m_types,
                               std::shared_ptr<Brix::Common::Module::IMessageProcessor>(this, [](auto*) {}));
    }

private:
    std::vector<Brix::Common::Kernel::MessageType> m_types;
};

}  // namespace Brix::Testing
