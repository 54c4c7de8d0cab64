#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

/// An unsigned 32-bit decimal number: an optional "+", then digits only;
/// nothing for anything else (empty, other characters, above 4294967295).
std::optional<std::uint32_t> ParseUnsigned(const std::string& text);
/// A signed 32-bit decimal number: an optional "+" or "-", then digits only.
std::optional<std::int32_t> ParseSigned(const std::string& text);

/// The environment variable as an unsigned number; the default when it is
/// unset or not such a number.
std::uint32_t ReadUnsignedFromEnvironment(const char* name, std::uint32_t defaultValue);

/// The handler count of QUOR_VANILLA_GRPC_HANDLER_COUNT (600 when unset or
/// not a signed number) and the ticket limit, 50 less.
std::int32_t ReadHandlerCount();
inline std::int64_t TicketLimit(std::int32_t handlerCount)
{
    return static_cast<std::int64_t>(handlerCount) - 50;
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
