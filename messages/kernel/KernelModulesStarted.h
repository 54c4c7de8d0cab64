/*
 * Defines a kernel message without any payload, so its type number is its whole content and
 * equality needs no cast.
 */
#pragma once

#include <string>

#include "messages/base/Message.h"

namespace Brix::Common::Message::Kernel
{

/// Sent once by the kernel when it has started every module.
class CKernelModulesStarted : public CMessage
{
public:
    CKernelModulesStarted() = default;

    // Static, so the number is available without an instance; GetType returns the same value,
    // which keeps the two in step.
    static constexpr ::Brix::Common::Kernel::MessageType GetClassType()
    {
        return ::Brix::Common::Kernel::MT_KernelModulesStarted;
    }

    ::Brix::Common::Kernel::MessageType GetType() const override { return GetClassType(); }
    std::string GetTypeName() const override { return "KernelModulesStarted"; }
    bool IsEqual(const ::Brix::Common::Kernel::IMessage& other) const override
    {
        return other.GetType() == GetType();
    }
};

}  // namespace Brix::Common::Message::Kernel
