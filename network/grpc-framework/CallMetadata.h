#pragma once

#include <fmt/format.h>
#include <grpcpp/server_context.h>

#include <string>
#include <utility>
#include <vector>

namespace Brix::Microservices::Grpc
{

using ContextPair = std::pair<std::string, std::string>;

/// ("request_ID", first "brix-request-id" entry of the client metadata, or
/// empty).
ContextPair GetRequestIdContextPair(const grpc::ServerContext& context);
/// ("source", first "brix-source" entry, or empty).
ContextPair GetSourceContextPair(const grpc::ServerContext& context);

/// Refers to a call's server context so that log lines can print its client
/// metadata; lives for one log call.
struct ClientMetadata
{
    const grpc::ServerContext& context;
};

/// "{key = value; ...}" over the client metadata in map order, without binary
/// entries ("-bin" keys) and credentials ("authorization", "session-token").
std::string FormatClientMetadata(const grpc::ServerContext& context);

}  // namespace Brix::Microservices::Grpc

namespace Brix::Microservices::Logging
{

/// The log-context pairs of one call: method, source and request id.
using PrebuildContext = std::vector<Grpc::ContextPair>;

PrebuildContext MakePrebuildContext(const std::string& method, const grpc::ServerContext& context);

}  // namespace Brix::Microservices::Logging

template <>
struct fmt::formatter<Brix::Microservices::Grpc::ClientMetadata> : fmt::formatter<std::string_view>
{
    template <class Context>
    auto format(const Brix::Microservices::Grpc::ClientMetadata& metadata, Context& context) const
    {
        return fmt::format_to(context.out(), "{}",
                              Brix::Microservices::Grpc::FormatClientMetadata(metadata.context));
    }
};
