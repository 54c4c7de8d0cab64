#pragma once

#include <fmt/format.h>
#include <grpcpp/support/status.h>

#include <string>

#include "network/grpc-framework/Exception.h"

namespace Brix::Microservices::Grpc
{

/// The error of one call: the complete gRPC status with which the call is
/// finished. Its text is the status message.
class CGrpcException : public CException
{
public:
    CGrpcException(grpc::StatusCode code, const std::string& message);
    explicit CGrpcException(const grpc::Status& status);

    const grpc::Status& GetStatus() const { return m_status; }

private:
    grpc::Status m_status;
};

/// A stream operation refused because its stream was shut down; always
/// CANCELLED.
class CShutdownException : public CGrpcException
{
public:
    explicit CShutdownException(const std::string& message);
};

}  // namespace Brix::Microservices::Grpc

/// "{ Status: <code>; Error text: <message> }"; the details are not shown.
template <>
struct fmt::formatter<Brix::Microservices::Grpc::CGrpcException> : fmt::formatter<std::string_view>
{
    template <class Context>
    auto format(const Brix::Microservices::Grpc::CGrpcException& error, Context& context) const
    {
        return fmt::format_to(context.out(), "{{ Status: {}; Error text: {} }}",
                              static_cast<int>(error.GetStatus().error_code()), error.what());
    }
};
