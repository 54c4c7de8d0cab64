// Full DNS names of computers from the system resolver: forward lookup,
// reverse lookup of the addresses found, and optionally the check that the
// reverse name leads back to the given text.
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <locale>

#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace
{

using Resolver = boost::asio::ip::tcp::resolver;

std::string ToLower(std::string text)
{
    const std::locale locale;
    for (char& c : text)
    {
        c = std::tolower(c, locale);
    }
    return text;
}

// The address as text, without an IPv6 scope suffix.
std::string AddressText(const boost::asio::ip::address& address)
{
    std::string text = address.to_string();
    const auto scope = text.find('%');
    return scope == std::string::npos ? text : text.substr(0, scope);
}

struct CCandidate
{
    std::string name;
    // The machine's own name, answered as it is.
    bool local = false;
};

// The first reverse name of the forward addresses of `name` that is not
// "localhost"; the machine's own host name when a loopback address comes
// first; an empty name when there is none.
CCandidate FindCandidate(Resolver& resolver, const std::string& name)
{
    for (const auto& forward : resolver.resolve(name, "http"))
    {
        const auto address = forward.endpoint().address();
        if (address.is_loopback())
        {
            return {boost::asio::ip::host_name(), true};
        }
        for (const auto& reverse : resolver.resolve(forward.endpoint()))
        {
            if (reverse.host_name() != "localhost")
            {
                return {reverse.host_name(), false};
            }
        }
    }
    return {};
}

}  // namespace

std::string CServerStaticGroupsModule::ResolveFullDnsName(const std::string& name, bool verify)
{
    std::lock_guard lock(m_resolutionMutex);
    try
    {
        Resolver resolver(m_resolutionContext);
        const auto [candidate, local] = FindCandidate(resolver, name);
        if (local)
        {
            return candidate;
        }
        if (candidate.empty())
        {
            return name;
        }
        if (!verify)
        {
            return ToLower(candidate);
        }
        // Only an address given as text becomes its full name: the name must
        // lead back to it.
        for (const auto& back : resolver.resolve(candidate, "http"))
        {
            if (AddressText(back.endpoint().address()) == name)
            {
                return ToLower(candidate);
            }
        }
    }
    catch (const std::exception&)
    {
        // Whatever the resolver cannot tell, the caller keeps its name.
    }
    return name;
}

}  // namespace Brix::StaticGroups::Server
