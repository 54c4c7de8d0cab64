#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "schemas/NetworkMessageType.h"

namespace Brix::Common::NetworkMessage
{

/// A protocol-buffer message that crosses the network or the console
/// boundary, numbered by its network message type. Not a bus message: it
/// travels on the bus only inside the console data messages.
class IMessage
{
public:
    virtual ~IMessage() = default;
    IMessage(const IMessage&) = delete;
    IMessage& operator=(const IMessage&) = delete;

    /// The network message type number of the message's class.
    virtual MessageType GetType() const = 0;
    /// Writes the message in the protocol-buffer binary form.
    virtual void Serialize(std::ostream& stream) const = 0;
    /// Replaces the content with the message read in the binary form.
    virtual void Deserialize(std::istream& stream) = 0;
    /// A new, empty message of the same class.
    virtual std::shared_ptr<IMessage> CreateEmpty() const = 0;
    /// A short description of the content for log lines.
    virtual std::string GetContentSummary() const = 0;

protected:
    IMessage() = default;
};

using IMessagePtr = std::shared_ptr<IMessage>;

/// Room for content that a network message may be enriched with; no
/// operation of the wrapper reads or sets it.
class CMessageContentEnricher
{
public:
    virtual ~CMessageContentEnricher() = default;

protected:
    const void* m_enrichment = nullptr;
};

}  // namespace Brix::Common::NetworkMessage
