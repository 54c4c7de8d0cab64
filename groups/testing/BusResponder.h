#pragma once
// A module that answers one request type on the bus with what a test's
// function makes of each request, counting the requests; in place of the
// module that answers it in the server (reports, the security module's
// certificate verdicts).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "kernel/module/CommonModule.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/SynchronousFunctionCall.h"

namespace Brix::Testing
{

template <class Request, class Response>
class CBusResponder : public Brix::Common::Module::CCommonModule
{
public:
    /// Throwing from `answer` sends the requester an error reply.
    using Answerer = std::function<std::shared_ptr<Response>(const Request&)>;

    explicit CBusResponder(Answerer answer) : m_answer(std::move(answer)) {}
    ~CBusResponder() override { Stop(true); }

    std::string GetName() const override { return "CBusResponder"; }
    int Asked() const { return m_asked; }

    std::shared_ptr<Response> Answer(const std::shared_ptr<Request>& request)
    {
        ++m_asked;
        return m_answer(std::as_const(*request));
    }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        auto processor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
        processor->AddFunctionCall(
            Request::GetClassType(),
            std::make_shared<
                Brix::Common::Module::CSynchronousFunctionCall<CBusResponder, Request, Response>>(
                *this, &CBusResponder::Answer));
        SubscribeWithProcessor({Request::GetClassType()}, processor);
    }

private:
    Answerer m_answer;
    std::atomic<int> m_asked{0};
};

}  // namespace Brix::Testing
