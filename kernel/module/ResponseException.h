#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "kernel/module/InterModuleException.h"
#include "messages/base/ModuleRequest.h"

namespace Brix::Common::Module
{

/// The response of type 0: a handler's failure on its way back to the module
/// that asked. It owns a holder that rethrows the exception with its class.
class CResponseException : public CResponse
{
public:
    CResponseException() = default;
    CResponseException(std::uint64_t requestId, std::unique_ptr<CExceptionHolder> holder);
    ~CResponseException() override = default;

    Kernel::MessageType GetType() const override { return Kernel::MT_ResponseException; }
    std::string GetTypeName() const override { return "CResponseException"; }
    /// Equal to another CResponseException that holds the very same holder.
    bool IsEqual(const Kernel::IMessage& other) const override;

    static constexpr Kernel::MessageType GetClassType() { return Kernel::MT_ResponseException; }

    /// Replaces the holder with one of the exception's exact static class, so
    /// a responder keeps a subclass that Clone would turn into its base.
    template <class T>
    void SetException(const T& exception)
    {
        static_assert(std::is_base_of_v<std::exception, T>);
        m_holder = std::make_unique<CExceptionHolderImpl<T>>(exception);
    }
    void SetHolder(std::unique_ptr<CExceptionHolder> holder) { m_holder = std::move(holder); }
    const CExceptionHolder* GetHolder() const { return m_holder.get(); }

    /// Throws the held exception with its own class; without a holder a
    /// CInterModuleExceptionDefault saying so.
    [[noreturn]] void RethrowException() const;

private:
    std::unique_ptr<CExceptionHolder> m_holder;
};

}  // namespace Brix::Common::Module
