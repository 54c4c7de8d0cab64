/*
 * Small messages that tests send over the bus and tell apart by type number. Each carries an
 * integer, so a test can check that the payload it sent is the one that arrived. Equality looks at
 * the type number alone and ignores the payload. CTestModule binds its handlers to these classes.
 */
#pragma once

#include <string>
#include <utility>

#include "messages/base/Message.h"

namespace Brix::Testing
{

// Test messages: a request carrying a number, its response, a plain notice.
constexpr Brix::Common::Kernel::MessageType kPingRequestType =
    static_cast<Brix::Common::Kernel::MessageType>(501);
constexpr Brix::Common::Kernel::MessageType kPingResponseType =
    static_cast<Brix::Common::Kernel::MessageType>(502);
constexpr Brix::Common::Kernel::MessageType kOtherRequestType =
    static_cast<Brix::Common::Kernel::MessageType>(503);
constexpr Brix::Common::Kernel::MessageType kNoticeType = static_cast<Brix::Common::Kernel::MessageType>(504);

// The type is held per object, so the same class can travel under more than one number:
// CPingRequest(7) goes out as 501, CPingRequest(7, kOtherRequestType) as 503.
class CPingRequest : public Brix::Common::Message::CRequest
{
public:
    explicit CPingRequest(int value = 0, Brix::Common::Kernel::MessageType type = kPingRequestType)
        : m_value(value), m_type(type)
    {
    }
    Brix::Common::Kernel::MessageType GetType() const override { return m_type; }
    std::string GetTypeName() const override { return "PingRequest"; }
    bool IsEqual(const Brix::Common::Kernel::IMessage& other) const override
    {
        // Two requests with values 1 and 2 are equal when their types match; compare GetValue to
        // tell them apart.
        return other.GetType() == GetType();
    }
    int GetValue() const { return m_value; }

private:
    int m_value;
    Brix::Common::Kernel::MessageType m_type;
};

class CPingResponse : public Brix::Common::Message::CResponse
{
public:
    explicit CPingResponse(int value = 0, std::string from = {}) : m_value(value), m_from(std::move(from)) {}
    // Gives the type without an object, for code that knows just the class; it must stay the same
    // number that GetType returns.
    static constexpr Brix::Common::Kernel::MessageType GetClassType() { return kPingResponseType; }
    Brix::Common::Kernel::MessageType GetType() const override { return kPingResponseType; }
    std::string GetTypeName() const override { return "PingResponse"; }
    bool IsEqual(const Brix::Common::Kernel::IMessage& other) const override
    {
        return other.GetType() == GetType();
    }
    int GetValue() const { return m_value; }
    // The reference points into the message, so it is valid only while the message lives.
    const std::string& GetFrom() const { return m_from; }

private:
    int m_value;
    std::string m_from;
};

class CNotice : public Brix::Common::Message::CMessage
{
public:
    explicit CNotice(int value = 0) : m_value(value) {}
    Brix::Common::Kernel::MessageType GetType() const override { return kNoticeType; }
    std::string GetTypeName() const override { return "Notice"; }
    bool IsEqual(const Brix::Common::Kernel::IMessage& other) const override
    {
        return other.GetType() == GetType();
    }
    int GetValue() const { return m_value; }

private:
    int m_value;
};

}  // namespace Brix::Testing
