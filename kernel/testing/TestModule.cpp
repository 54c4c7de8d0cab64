/*
 * Builds the module's message processor from the handlers the test has set and subscribes it.
 */
#include "kernel/testing/TestModule.h"

#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SynchronousFunctionCall.h"

namespace Brix::Testing
{

using namespace Brix::Common::Module;

// Handlers are looked at here, so one assigned after initialization is not bound. Each call object
// receives the module itself along with its handler.
void CTestModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    m_processor = std::make_shared<CFunctionCallMessageProcessor>();
    for (const auto& [type, handler] : pingHandlers)
    {
        m_processor->AddFunctionCall(
            type, std::make_shared<CSynchronousFunctionCall<CTestModule, CPingRequest, CPingResponse>>(
                      *this, handler));
    }
    // Uses kPingRequestType, so a test should not also list that type in pingHandlers.
    if (auditPingHandler)
    {
        m_processor->AddFunctionCall(
            kPingRequestType,
            std::make_shared<CSynchronousFunctionCallWithAuditLog<CTestModule, CPingRequest, CPingResponse>>(
                *this, auditPingHandler));
    }
    if (noticeHandler)
    {
        m_processor->AddFunctionCall(
            kNoticeType, std::make_shared<CProcedureCall<CTestModule, CNotice>>(*this, noticeHandler));
    }
    const auto types = m_processor->GetMessageTypes();
    // A module without handlers makes no processor subscription and can serve as a pure sender.
    if (!types.empty())
    {
        SubscribeWithProcessor(types, m_processor);
    }
    if (!responseTypes.empty())
    {
        // Responses are subscribed without the processor, since no handler is bound to them here.
        SubscribeMessages(responseTypes);
    }
}

}  // namespace Brix::Testing
