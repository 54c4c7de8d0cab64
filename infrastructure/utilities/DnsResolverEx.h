#pragma once
// The host names and addresses under which other computers reach this one,
// without loopback, unspecified and "localhost" forms, and the best of them.
// One thread uses one object; create a new one for each use.

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Brix::Common::Library::DnsResolverEx
{

/// The name service as the resolver asks it; failures of the two lookups
/// give empty results.
class INameLookup
{
public:
    virtual ~INameLookup() = default;
    /// This computer's host name; throws std::system_error when unreadable.
    virtual std::string GetHostName() = 0;
    /// Address texts of a name (IPv6 without zone).
    virtual std::vector<std::string> LookUpAddresses(const std::string& name) = 0;
    /// The name of an address text; the numeric text when none is known;
    /// empty when the text is no address or the lookup fails.
    virtual std::string LookUpName(const std::string& address) = 0;
    /// Addresses of this computer's network interfaces.
    virtual std::vector<std::string> GetInterfaceAddresses() = 0;
};

/// The system's resolver through Boost.Asio and the interfaces from getifaddrs.
std::shared_ptr<INameLookup> MakeSystemNameLookup();

class CDnsResolverEx
{
public:
    explicit CDnsResolverEx(std::shared_ptr<INameLookup> lookup);
    virtual ~CDnsResolverEx() = default;

    /// A Linux resolver on the system's name service.
    static std::unique_ptr<CDnsResolverEx> Create();

    /// Fills both lists; throws when the host name cannot be read (the lists
    /// then keep their contents, and the object counts as resolved).
    void Resolve();
    const std::vector<std::string>& GetHostNames();
    const std::vector<std::string>& GetIpAddresses();
    /// The first name with a ".", else the first name, else the first IPv4
    /// address, else the first address; throws std::runtime_error when none.
    std::string GetBestNameOrIP();

    static bool IsUsableNameOrAddress(const std::string& text);
    static bool HasUsableAddress(const std::set<std::string>& addresses);

protected:
    /// Adds further candidate addresses of this computer; the base adds none.
    virtual void AddLocalAddresses(std::set<std::string>& addresses);

    INameLookup& Lookup() const { return *m_lookup; }

private:
    void LookUpAddresses(const std::string& name, std::set<std::string>& addresses);

    std::shared_ptr<INameLookup> m_lookup;
    bool m_resolved = false;
    std::vector<std::string> m_hostNames;
    std::vector<std::string> m_ipAddresses;
};

/// The Linux resolver: adds the address of every network interface, the
/// loopback interface included (the filter drops those), without zones.
class CDnsResolverExUnix : public CDnsResolverEx
{
public:
    using CDnsResolverEx::CDnsResolverEx;

protected:
    void AddLocalAddresses(std::set<std::string>& addresses) override;
};

}  // namespace Brix::Common::Library::DnsResolverEx
