/*
 * Finds the names and addresses under which other machines can reach this host. Resolve gathers
 * candidate addresses from the host name and, in the Unix variant, from the network interfaces,
 * drops loopback entries, looks up a name for the rest and keeps names that lead back to a usable
 * address. The getters run Resolve on first use and afterwards return the stored lists, without
 * any locking. System calls sit behind INameLookup, so the selection logic can run on another
 * source of names.
 */
#include "infrastructure/utilities/DnsResolverEx.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <regex>
#include <stdexcept>
#include <system_error>

namespace Brix::Common::Library::DnsResolverEx
{

namespace
{

using boost::asio::ip::tcp;

// Turns "fe80::1%eth0" into "fe80::1"; without a '%' find returns npos and the whole text is kept.
std::string WithoutZone(const std::string& text)
{
    return text.substr(0, text.find('%'));
}

// A failed host name query throws, while the other lookups report failure as an empty result, so a
// host without working DNS can still be described by its interface addresses.
class CSystemNameLookup : public INameLookup
{
public:
    std::string GetHostName() override
    {
        boost::system::error_code error;
        std::string name = boost::asio::ip::host_name(error);
        if (error)
            throw std::system_error(error.value(), std::system_category(), error.message());
        return name;
    }

    std::vector<std::string> LookUpAddresses(const std::string& name) override
    {
        std::vector<std::string> addresses;
        boost::system::error_code error;
        tcp::resolver resolver(m_context);
        // The service name just supplies a port for the resolver; the port is dropped below. One
        // address may appear more than once, which the callers absorb by collecting into a set.
        const auto results = resolver.resolve(name, "http", error);
        if (error)
            return addresses;
        for (const auto& entry : results)
            addresses.push_back(WithoutZone(entry.endpoint().address().to_string()));
        return addresses;
    }

    std::string LookUpName(const std::string& address) override
    {
        boost::system::error_code error;
        const auto parsed = boost::asio::ip::make_address(address, error);
        if (error)
            return {};
        tcp::resolver resolver(m_context);
        // Reverse lookup starts from an endpoint, and port 0 merely completes it.
        const auto results = resolver.resolve(tcp::endpoint(parsed, 0), error);
        if (error || results.empty())
            return {};
        return results.begin()->host_name();
    }

    std::vector<std::string> GetInterfaceAddresses() override
    {
        std::vector<std::string> addresses;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return addresses;
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
        {
            // getifaddrs may list an interface without an address.
            if (!entry->ifa_addr)
                continue;
            // INET6_ADDRSTRLEN covers the longest IPv6 text and so IPv4 as well; other address
            // families are skipped.
            char text[INET6_ADDRSTRLEN] = {};
            if (entry->ifa_addr->sa_family == AF_INET)
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                          sizeof text);
            else if (entry->ifa_addr->sa_family == AF_INET6)
                inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text,
                          sizeof text);
            else
                continue;
            addresses.push_back(text);
        }
        // The list is released once, after the loop; the texts collected are copies.
        freeifaddrs(list);
        return addresses;
    }

private:
    boost::asio::io_context m_context;
};

// Compared as exact text, so entries must be in the form the address functions print.
const char* const kLocalAddresses[] = {"127.0.0.1", "127.0.1.1", "::1", "::"};

// Compiled once on first use and shared by later calls. The patterns are matched against the whole
// text, and ".{0,}" lets them catch forms such as "localhost6" or "my.localhost.localdomain".
const std::vector<std::regex>& LocalNamePatterns()
{
    static const std::vector<std::regex> patterns = {std::regex("^localhost.{0,}"),
                                                     std::regex(".{0,}localhost$"),
                                                     std::regex(".{0,}localhost.{0,}localdomain.{0,}")};
    return patterns;
}

// inet_pton returns 1 just for a dotted IPv4 text; a name or "::1" gives 0.
bool IsIpv4(const std::string& text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace

std::shared_ptr<INameLookup> MakeSystemNameLookup()
{
    return std::make_shared<CSystemNameLookup>();
}

CDnsResolverEx::CDnsResolverEx(std::shared_ptr<INameLookup> lookup) : m_lookup(std::move(lookup)) {}

std::unique_ptr<CDnsResolverEx> CDnsResolverEx::Create()
{
    return std::make_unique<CDnsResolverExUnix>(MakeSystemNameLookup());
}

// The base adds nothing, so it works from the host name's addresses alone; CDnsResolverExUnix adds
// those of the interfaces.
void CDnsResolverEx::AddLocalAddresses(std::set<std::string>&) {}

void CDnsResolverExUnix::AddLocalAddresses(std::set<std::string>& addresses)
{
    CDnsResolverEx::AddLocalAddresses(addresses);
    for (const auto& address : Lookup().GetInterfaceAddresses())
        addresses.insert(WithoutZone(address));
}

void CDnsResolverEx::LookUpAddresses(const std::string& name, std::set<std::string>& addresses)
{
    for (const auto& address : m_lookup->LookUpAddresses(name))
        addresses.insert(WithoutZone(address));
}

void CDnsResolverEx::Resolve()
{
    m_resolved = true;
    const std::string hostName = m_lookup->GetHostName();
    // Sets remove duplicates between the two address sources and leave the final lists in text
    // order, which later decides what front() returns.
    std::set<std::string> names, addresses, candidates;
    LookUpAddresses(hostName, candidates);
    AddLocalAddresses(candidates);
    for (const auto& candidate : candidates)
    {
        if (!IsUsableNameOrAddress(candidate))
            continue;
        addresses.insert(candidate);
        std::set<std::string> found;
        if (std::string name = m_lookup->LookUpName(candidate); !name.empty())
            found.insert(name);
        for (const auto& name : found)
        {
            // A reverse lookup may hand back the address text itself when there is no name; the
            // check against addresses keeps it out of the names. Names already accepted are not
            // looked up again.
            if (names.count(name) || addresses.count(name) || !IsUsableNameOrAddress(name))
                continue;
            std::set<std::string> forward;
            LookUpAddresses(name, forward);
            // A name must resolve forward to at least one non-loopback address, though not
            // necessarily to the candidate it came from.
            if (HasUsableAddress(forward))
                names.insert(name);
        }
    }
    m_hostNames.assign(names.begin(), names.end());
    m_ipAddresses.assign(addresses.begin(), addresses.end());
    // With nothing usable found, the plain host name is reported unfiltered, so the result is not
    // empty.
    if (m_hostNames.empty() && m_ipAddresses.empty())
        m_hostNames.push_back(hostName);
}

const std::vector<std::string>& CDnsResolverEx::GetHostNames()
{
    if (!m_resolved)
        Resolve();
    return m_hostNames;
}

const std::vector<std::string>& CDnsResolverEx::GetIpAddresses()
{
    if (!m_resolved)
        Resolve();
    return m_ipAddresses;
}

// Prefers a name with a dot, then the first name, then an IPv4 address, then the first address.
// With names "alpha" and "beta.lan" the answer is "beta.lan", although "alpha" sorts first.
std::string CDnsResolverEx::GetBestNameOrIP()
{
    if (!m_resolved)
        Resolve();
    for (const auto& name : m_hostNames)
    {
        if (name.find('.') != std::string::npos)
            return name;
    }
    if (!m_hostNames.empty())
        return m_hostNames.front();
    if (m_ipAddresses.empty())
        throw std::runtime_error("CDnsResolverEx: GetBestNameOrIP: No hostname or IP available.");
    for (const auto& address : m_ipAddresses)
    {
        if (IsIpv4(address))
            return address;
    }
    return m_ipAddresses.front();
}

// Serves names and addresses alike, since both are plain text here; a text is usable when it
// matches none of the local entries or patterns.
bool CDnsResolverEx::IsUsableNameOrAddress(const std::string& text)
{
    for (const char* local : kLocalAddresses)
    {
        if (text == local)
            return false;
    }
    for (const auto& pattern : LocalNamePatterns())
    {
        if (std::regex_match(text, pattern))
            return false;
    }
    return true;
}

// An empty set, as left by a failed lookup, gives false, so Resolve rejects a name that does not
// resolve.
bool CDnsResolverEx::HasUsableAddress(const std::set<std::string>& addresses)
{
    for (const auto& address : addresses)
    {
        if (IsUsableNameOrAddress(address))
            return true;
    }
    return false;
}

}  // namespace Brix::Common::Library::DnsResolverEx
