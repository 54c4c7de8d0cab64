#pragma once

#include <stdexcept>
#include <string>

namespace Brix::Common::Module
{

[[noreturn]] void ThrowNullResponse(Kernel::MessageType requestType);
[[noreturn]] void ThrowWrongResponseType(Kernel::MessageType requestType, Kernel::MessageType expected,
                                         Kernel::MessageType received);

template <class Response>
std::shared_ptr<Response> CheckResponseType(const std::shared_ptr<CRequest>& request,
                                            const std::shared_ptr<CResponse>& response)
{
    if (!response)
    {
        ThrowNullResponse(request->GetType());
    }
    auto typed = std::dynamic_pointer_cast<Response>(response);
    if (!typed || response->GetType() != Response::GetClassType())
    {
        ThrowWrongResponseType(request->GetType(), Response::GetClassType(), response->GetType());
    }
    return typed;
}

template <class Response>
std::shared_ptr<Response> CCommonModule::SendRequestAs(const std::shared_ptr<CRequest>& request,
                                                       unsigned timeoutSeconds)
{
    return CheckResponseType<Response>(request, SendRequest(request, timeoutSeconds));
}

}  // namespace Brix::Common::Module
