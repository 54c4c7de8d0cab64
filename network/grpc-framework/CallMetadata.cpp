/*
 * Turns a call's client metadata into text for the logs: the method, source and request id pairs
 * of a handler's log scope, and a one-line dump of the entries that may be shown. Both read the
 * server context anew on every call and return strings of their own.
 */
#include "network/grpc-framework/CallMetadata.h"

#include <string_view>

namespace Brix::Microservices::Grpc
{

namespace
{

ContextPair FirstEntry(const grpc::ServerContext& context, const std::string& key, const std::string& name)
{
    const auto& metadata = context.client_metadata();
    const auto found = metadata.find(key);
    if (found == metadata.end())
        return {name, std::string()};
    // The value is a view with no terminating null, so its length is passed along.
    return {name, std::string(found->second.data(), found->second.size())};
}

bool IsHidden(std::string_view key)
{
    // The size test comes first because the subtraction would wrap for a key shorter than four
    // characters.
    if (key.size() >= 4 && key.substr(key.size() - 4) == "-bin")
        return true;
    return key == "authorization" || key == "session-token";
}

}  // namespace

ContextPair GetRequestIdContextPair(const grpc::ServerContext& context)
{
    return FirstEntry(context, "brix-request-id", "request_ID");
}

ContextPair GetSourceContextPair(const grpc::ServerContext& context)
{
    return FirstEntry(context, "brix-source", "source");
}

std::string FormatClientMetadata(const grpc::ServerContext& context)
{
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : context.client_metadata())
    {
        const std::string_view keyText(key.data(), key.size());
        if (IsHidden(keyText))
            continue;
        // Depends on the entries written, not on those visited: a hidden entry followed by a = 1
        // and b = 2 gives "{a = 1; b = 2}".
        if (!first)
            text += "; ";
        first = false;
        text.append(keyText).append(" = ").append(value.data(), value.size());
    }
    text += "}";
    return text;
}

}  // namespace Brix::Microservices::Grpc

namespace Brix::Microservices::Logging
{

PrebuildContext MakePrebuildContext(const std::string& method, const grpc::ServerContext& context)
{
    return {{"method", method}, Grpc::GetSourceContextPair(context), Grpc::GetRequestIdContextPair(context)};
}

}  // namespace Brix::Microservices::Logging
