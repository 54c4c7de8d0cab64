#pragma once

#include <grpcpp/server_context.h>

#include <functional>

namespace Brix::Microservices::Grpc::Internal
{

/// The server context of a call as the framework hands it to handle
/// functions: the gRPC server context, with no state of its own.
class ServerContext : public grpc::ServerContext
{
};

/// Every completion-queue tag of the framework; one handler object serves
/// one call at a time and is armed again when the call is over.
class RpcContext
{
public:
    virtual ~RpcContext() = default;
    /// Handles one completion event; false when the call is over and the
    /// handler is to be armed again.
    virtual bool Proceed(bool ok) = 0;
    /// Prepares the object for the next call and arms it.
    virtual void Rearm() = 0;
    /// Detaches the object from work in flight; once, when its worker stops.
    virtual void Shutdown() = 0;
};

/// Runs a handler's work: called with the call's context and the task. The
/// default runs the task at once on the calling thread.
using CallHook = std::function<void(grpc::ServerContext&, const std::function<void()>&)>;

}  // namespace Brix::Microservices::Grpc::Internal
