#pragma once

#include <memory>

#include "network/grpc-framework/Result.h"

namespace Brix::Microservices::Grpc
{

/// What service code of a bidirectional stream implements for the incoming
/// side. Callbacks must not throw.
template <class Request>
class IServerStreamConsumer
{
public:
    virtual ~IServerStreamConsumer() = default;
    /// A Read delivered one message; `request` is valid only during the
    /// call.
    virtual void OnRead(const Request& request) = 0;
    /// A Read ended without a message: the client stopped sending or the
    /// call ended.
    virtual void OnReadsDone() = 0;
};

/// The outgoing side: the stream accepts the next Write.
class IServerStreamProducer
{
public:
    virtual ~IServerStreamProducer() = default;
    virtual void OnWriteReady() = 0;
};

template <class Request>
class IServerStreamConsumerProducer : public IServerStreamConsumer<Request>, public IServerStreamProducer
{
};

/// One bidirectional-stream call as service code drives it. Every
/// operation returns at once; they may be called from any thread. Rules:
/// install the consumer-producer first; at most one Read and one Write
/// outstanding (the next after OnRead/OnReadsDone and OnWriteReady); Finish
/// once, with no Read outstanding, and nothing after it; drop the last
/// reference only after Finish. Breaking them ends the process; any
/// operation on a stream of a stopping server throws CShutdownException.
template <class Request, class Response, class Exception>
class IServerStreamReaderWriter
{
public:
    virtual ~IServerStreamReaderWriter() = default;
    /// Installs the consumer-producer (destroying one installed before), then
    /// calls its OnWriteReady on the calling thread.
    virtual void SetConsumerProducer(
        std::unique_ptr<IServerStreamConsumerProducer<Request>> consumerProducer) = 0;
    virtual void Read() = 0;
    virtual void Write(const Response& response) = 0;
    /// Ends the call with status OK.
    virtual void Finish() = 0;
    /// Ends the call with a final response and OK, or with the exception's
    /// status.
    virtual void Finish(const CResult<Response, Exception>& result) = 0;
};

}  // namespace Brix::Microservices::Grpc
