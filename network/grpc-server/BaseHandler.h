#pragma once

namespace Brix::NetworkGrpc::Server
{

/// Base of every handler class of a gRPC module, so that a GrpcServer can
/// keep handler objects of any class alive.
class IBaseHandler
{
public:
    virtual ~IBaseHandler() = default;
};

}  // namespace Brix::NetworkGrpc::Server
