#pragma once

#include <exception>
#include <string>
#include <utility>

namespace Brix::Common::Module
{

/// No response arrived for a request within its time-out. Not an
/// inter-module exception: it arises at the requester and never travels.
class CMessageSendRecieveTimeoutException : public std::exception
{
public:
    explicit CMessageSendRecieveTimeoutException(std::string text) : m_text(std::move(text)) {}

    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

}  // namespace Brix::Common::Module
