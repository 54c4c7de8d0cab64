#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "messages/network-message/NetworkMessage.h"

namespace Brix::Common::NetworkMessage
{

/// A generated protocol-buffer message T as a network message of type N.
/// Generated classes are final, so the wrapper holds T and exposes it through
/// Get() and ->; everything else behaves as the network message interface
/// says. Each T is wrapped with the number that the network message type
/// table gives it (see IsNetworkTypeOf).
template <class T, MessageType N>
class CProtobufMessage final : public IMessage, public CMessageContentEnricher
{
public:
    using Message = T;
    static constexpr MessageType Type = N;

    CProtobufMessage() = default;

    const T& Get() const { return m_message; }
    T& Get() { return m_message; }
    const T* operator->() const { return &m_message; }
    T* operator->() { return &m_message; }

    MessageType GetType() const override { return N; }

    void Serialize(std::ostream& stream) const override
    {
        if (!m_message.IsInitialized())
        {
            throw std::runtime_error("Serialization failed using protobuf, message of type  " +
                                     std::string(T::descriptor()->full_name()) + " is incomplete (" +
                                     m_message.InitializationErrorString() + ")");
        }
        if (!m_message.SerializeToOstream(&stream))
        {
            throw std::runtime_error("Serialization failed using protobuf");
        }
    }

    void Deserialize(std::istream& stream) override
    {
        if (!m_message.ParseFromIstream(&stream))
        {
            throw std::runtime_error("Deserialization failed using protobuf");
        }
    }

    std::shared_ptr<IMessage> CreateEmpty() const override { return std::make_shared<CProtobufMessage>(); }

    std::string GetContentSummary() const override { return "-"; }

private:
    T m_message;
};

/// True when the network message type table numbers T's full name with N:
/// the check that a wrapper instance carries the right number.
template <class T>
bool IsNetworkTypeOf(MessageType type)
{
    const auto found = FindNetworkMessageType(T::descriptor()->full_name());
    return found.has_value() && *found == type;
}

}  // namespace Brix::Common::NetworkMessage
