#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace Brix::NetworkGrpc::Server
{

/// Splits a gRPC peer text ("ipv4:192.0.2.7:50123", "ipv6:[::1]:50000") into
/// (port, host): the host lies between the first and the last colon, the
/// port after the last colon as an unsigned decimal number of 16 bits. A text
/// without a colon, with nothing after the last colon or with an unreadable
/// port gives (0, ""). Never throws.
std::pair<std::uint16_t, std::string> SplitPeerAddress(const std::string& peer);

}  // namespace Brix::NetworkGrpc::Server
