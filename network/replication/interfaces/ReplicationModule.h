#pragma once

#include <memory>

namespace Brix::Common::Kernel
{
class IMessage;
}

namespace Brix::Replication
{

/// What the request processor and the handlers need of the Replication
/// module. Safe on any thread.
class IReplicationModule
{
public:
    virtual ~IReplicationModule() = default;

    /// Posts a bus message without waiting for an answer.
    virtual void SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) = 0;
    /// True once the module's stop has begun.
    virtual bool IsStopping() const = 0;
};

}  // namespace Brix::Replication
