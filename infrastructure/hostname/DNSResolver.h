#pragma once
// The fully qualified name of this computer as the name service knows it.

#include <functional>
#include <string>

class CDNSResolver
{
public:
    /// Looks the host name up, takes the first address found and returns that
    /// address's name (its numeric form when it has none). When a lookup
    /// fails, the plain host name is returned; a forward lookup without any
    /// address throws "CDNSResolver: Resolving failed."; a host name that
    /// cannot be read throws the operating system's error. Blocks for as long
    /// as the system's resolver takes.
    static std::string ResolveLocalHostName();

    /// The same with another source of the host name (throws when it cannot
    /// give one); for tests that need a name that does or does not resolve.
    static std::string ResolveHostName(const std::function<std::string()>& readHostName);
};
