/*
 * Cuts a gRPC peer text at its outermost colons, so that the colons inside an IPv6 host stay in
 * the host.
 */
#include "network/grpc-server/PeerAddress.h"

#include <charconv>

namespace Brix::NetworkGrpc::Server
{

std::pair<std::uint16_t, std::string> SplitPeerAddress(const std::string& peer)
{
    const auto first = peer.find(':');
    const auto last = peer.rfind(':');
    if (first == std::string::npos || last + 1 == peer.size())
        return {0, std::string()};
    std::uint16_t port = 0;
    const char* begin = peer.data() + last + 1;
    const char* end = peer.data() + peer.size();
    const auto [stop, error] = std::from_chars(begin, end, port);
    // The whole rest must parse: "12a" stops at the a, and 70000 overflows 16 bits.
    if (error != std::errc() || stop != end)
        return {0, std::string()};
    return {port, peer.substr(first + 1, last - first - 1)};
}

}  // namespace Brix::NetworkGrpc::Server
