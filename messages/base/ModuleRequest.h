#pragma once

#include <cstdint>

#include "messages/base/IMessage.h"

namespace Brix::Common::Module
{

/// Base of every bus request: the identifier that ties the response to it and
/// the flag that a reply is awaited. The module host sets both just before it
/// sends a request it waits for; they are set directly, also on a frozen
/// request, and never take part in comparisons.
class CRequest : public Kernel::IMessage
{
public:
    ~CRequest() override = default;

    std::uint64_t GetRequestId() const { return m_requestId; }
    void SetRequestId(std::uint64_t requestId) { m_requestId = requestId; }
    bool IsReplyAwaited() const { return m_replyAwaited; }
    void SetReplyAwaited(bool replyAwaited) { m_replyAwaited = replyAwaited; }

protected:
    CRequest() = default;
    CRequest(const CRequest&) = default;
    CRequest& operator=(const CRequest&) = default;

private:
    std::uint64_t m_requestId = 0;
    bool m_replyAwaited = false;
};

/// Base of every bus response: the identifier of the request it answers. The
/// handler binding stamps it after the handler returned, directly, so also on
/// a frozen response.
class CResponse : public Kernel::IMessage
{
public:
    ~CResponse() override = default;

    std::uint64_t GetRequestId() const { return m_requestId; }
    void SetRequestId(std::uint64_t requestId) { m_requestId = requestId; }

protected:
    CResponse() = default;
    explicit CResponse(std::uint64_t requestId) : m_requestId(requestId) {}
    CResponse(const CResponse&) = default;
    CResponse& operator=(const CResponse&) = default;

private:
    std::uint64_t m_requestId = 0;
};

}  // namespace Brix::Common::Module
