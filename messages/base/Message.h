#pragma once

#include "messages/base/IMessage.h"
#include "messages/base/ModuleRequest.h"
#include "messages/base/WriteControl.h"

namespace Brix::Common::Message
{

/// A notice: a message sent without waiting for an answer.
class CMessage : public Kernel::IMessage, public CWriteControl
{
public:
    ~CMessage() override = default;

protected:
    CMessage() = default;
    CMessage(const CMessage&) = default;
    CMessage& operator=(const CMessage&) = default;
};

/// A request of the catalogue; answered by a CResponse.
class CRequest : public Module::CRequest, public CWriteControl
{
public:
    ~CRequest() override = default;

protected:
    CRequest() = default;
    CRequest(const CRequest&) = default;
    CRequest& operator=(const CRequest&) = default;
};

/// A response of the catalogue.
class CResponse : public Module::CResponse, public CWriteControl
{
public:
    ~CResponse() override = default;

protected:
    CResponse() = default;
    CResponse(const CResponse&) = default;
    CResponse& operator=(const CResponse&) = default;
};

/// The answer to a call that arrived over the network.
class CRPCResponse : public CResponse
{
public:
    ~CRPCResponse() override = default;

protected:
    CRPCResponse() = default;
    CRPCResponse(const CRPCResponse&) = default;
    CRPCResponse& operator=(const CRPCResponse&) = default;
};

/// A message that carries one log record; it can check its own content.
class CLogMessage : public CMessage
{
public:
    ~CLogMessage() override = default;

    /// Throws an exception derived from std::exception when the content is
    /// not valid.
    virtual void Validate() const = 0;
    /// Validate's verdict as a flag: false when Validate throws.
    virtual bool IsValid() const;

protected:
    CLogMessage() = default;
    CLogMessage(const CLogMessage&) = default;
    CLogMessage& operator=(const CLogMessage&) = default;
};

}  // namespace Brix::Common::Message
