#include "infrastructure/hostname/DNSResolver.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace
{
std::string ReadSystemHostName()
{
    char name[1024];
    if (gethostname(name, sizeof name) != 0)
        throw boost::system::system_error(errno, boost::system::system_category(), "gethostname");
    name[sizeof name - 1] = 0;
    return name;
}
}  // namespace

std::string CDNSResolver::ResolveLocalHostName()
{
    return ResolveHostName(ReadSystemHostName);
}

std::string CDNSResolver::ResolveHostName(const std::function<std::string()>& readHostName)
{
    using boost::asio::ip::tcp;
    try
    {
        boost::asio::io_context context;
        tcp::resolver resolver(context);
        const std::string hostName = readHostName();
        // Any address family, stream sockets over TCP, no lookup flags.
        const tcp::resolver::results_type forward =
            resolver.resolve(hostName, "http", tcp::resolver::flags());
        if (!forward.empty())
        {
            // Without a name for the address the system answers with its numeric form.
            const tcp::resolver::results_type reverse = resolver.resolve(forward.begin()->endpoint());
            if (reverse.empty())
                throw std::runtime_error("CDNSResolver: reverse lookup gave no name");
            return reverse.begin()->host_name();
        }
    }
    catch (const std::exception&)
    {
        // The name service could not help: the plain host name. A failure
        // to read it again goes to the caller.
        return readHostName();
    }
    // Reached only when the forward lookup succeeded without any address:
    // this failure is not covered by the fallback above.
    throw std::runtime_error("CDNSResolver: Resolving failed.");
}
