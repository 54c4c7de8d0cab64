/*
 * Carries a handler's failure as a response and throws it again on the requester's side.
 */
#include "kernel/module/ResponseException.h"

namespace Brix::Common::Module
{

CResponseException::CResponseException(std::uint64_t requestId, std::unique_ptr<CExceptionHolder> holder)
    : CResponse(requestId), m_holder(std::move(holder))
{
}

// Compares holder addresses, not exceptions: two holders with the same text differ, while two
// responses without a holder are equal.
bool CResponseException::IsEqual(const Kernel::IMessage& other) const
{
    if (other.GetType() != Kernel::MT_ResponseException)
    {
        return false;
    }
    const auto* response = dynamic_cast<const CResponseException*>(&other);
    return response != nullptr && response->m_holder.get() == m_holder.get();
}

void CResponseException::RethrowException() const
{
    if (m_holder)
    {
        m_holder->Rethrow();
    }
    // Also keeps the [[noreturn]] promise when there is no holder.
    throw CInterModuleExceptionDefault(
        "Response exception message received, but exception object doesn't exist");
}

}  // namespace Brix::Common::Module
