#pragma once

#include <memory>
#include <string>

#include "messages/base/MessageType.h"

namespace Brix::Common::Kernel
{

/// A message exchanged between modules on the in-process bus. Messages are
/// shared objects: the bus hands the same object to every subscriber and the
/// last holder deletes it. Once sent, a message is only read.
class IMessage
{
public:
    virtual ~IMessage() = default;

    /// The bus message type under which subscribers receive this message.
    virtual MessageType GetType() const = 0;
    /// The unqualified class name without its leading "C" (used in errors).
    virtual std::string GetTypeName() const = 0;
    /// True when `other` is of the same class and its members compare equal.
    /// Never throws.
    virtual bool IsEqual(const IMessage& other) const = 0;
};

using IMessagePtr = std::shared_ptr<IMessage>;

}  // namespace Brix::Common::Kernel
