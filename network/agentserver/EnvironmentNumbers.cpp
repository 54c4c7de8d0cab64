/*
 * Parses decimal integers strictly and reads settings from environment variables, falling back to
 * a default when a variable is unset or malformed.
 */
#include "network/agentserver/EnvironmentNumbers.h"

#include <charconv>
#include <cstdlib>

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

namespace
{
template <class Number>
std::optional<Number> ParseDigits(const char* begin, const char* end)
{
    if (begin == end)
        return std::nullopt;
    // Refuses spaces and signs, so a second sign, as in "+-5", fails here.
    for (const char* c = begin; c != end; ++c)
        if (*c < '0' || *c > '9')
            return std::nullopt;
    Number value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Overflow ends here: "4294967296" does not fit 32 unsigned bits.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}
}  // namespace

std::optional<std::uint32_t> ParseUnsigned(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    return ParseDigits<std::uint32_t>(begin, end);
}

std::optional<std::int32_t> ParseSigned(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    // Parsed in 64 bits so that the magnitude of the lowest value, 2147483648, fits before the
    // sign is applied.
    const auto magnitude = ParseDigits<std::uint64_t>(begin, end);
    if (!magnitude)
        return std::nullopt;
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
    // Accepts "-2147483648" but refuses "2147483648". The magnitude test also stops huge inputs
    // whose conversion to a signed number would wrap into range.
    if (*magnitude > 2147483648ULL || value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::uint32_t ReadUnsignedFromEnvironment(const char* name, std::uint32_t defaultValue)
{
    const char* text = std::getenv(name);
    if (text == nullptr)
        return defaultValue;
    return ParseUnsigned(text).value_or(defaultValue);
}

// Zero and negative numbers parse, so they are returned unchanged rather than replaced by 600.
std::int32_t ReadHandlerCount()
{
    const char* text = std::getenv("QUOR_VANILLA_GRPC_HANDLER_COUNT");
    if (text == nullptr)
        return 600;
    return ParseSigned(text).value_or(600);
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
