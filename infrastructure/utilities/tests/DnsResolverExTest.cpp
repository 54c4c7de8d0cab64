/*
 * Tests the resolver on a name service made of tables, so the results do not depend on the
 * network. Each test fills the forward, reverse and interface tables, gives the lookup to a
 * resolver and keeps its own shared pointer to read the query counter later. The cases settle
 * which addresses and names are accepted, which of them is the best, and what remains when none
 * is. Only the last test asks the real system.
 */
#include "infrastructure/utilities/DnsResolverEx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <system_error>

using namespace Brix::Common::Library::DnsResolverEx;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::ThrowsMessage;

namespace
{

/// A name service given as tables; counts host-name queries.
class CTableLookup : public INameLookup
{
public:
    std::string GetHostName() override
    {
        // Counted before the possible throw, so that a failed query shows in the counter too.
        ++hostNameQueries;
        // An empty host name stands for a query that fails.
        if (hostName.empty())
            throw std::system_error(std::make_error_code(std::errc::io_error));
        return hostName;
    }
    std::vector<std::string> LookUpAddresses(const std::string& name) override
    {
        const auto found = forward.find(name);
        return found == forward.end() ? std::vector<std::string>() : found->second;
    }
    std::string LookUpName(const std::string& address) override
    {
        const auto found = reverse.find(address);
        // An address without a name comes back as its own text, so the resolver has to tell such
        // an answer from a real name.
        return found == reverse.end() ? address : found->second;
    }
    std::vector<std::string> GetInterfaceAddresses() override { return interfaces; }

    std::string hostName = "srv";
    std::map<std::string, std::vector<std::string>> forward;
    std::map<std::string, std::string> reverse;
    std::vector<std::string> interfaces;
    int hostNameQueries = 0;
};

TEST(DnsResolverExTest, InterfaceAddressWithItsReverseName)
{
    auto lookup = std::make_shared<CTableLookup>();
    lookup->forward = {{"srv", {"127.0.1.1"}}, {"srv.example.org", {"192.0.2.10"}}};
    lookup->reverse = {{"192.0.2.10", "srv.example.org"}};
    lookup->interfaces = {"127.0.0.1", "::1", "192.0.2.10", "fe80::1%eth0"};
    CDnsResolverExUnix resolver(lookup);
    EXPECT_THAT(resolver.GetIpAddresses(), ElementsAre("192.0.2.10", "fe80::1"));
    EXPECT_THAT(resolver.GetHostNames(), ElementsAre("srv.example.org"));
    EXPECT_EQ(resolver.GetBestNameOrIP(), "srv.example.org");
    // Three getters cost one query, since the first resolution is kept.
    EXPECT_EQ(lookup->hostNameQueries, 1);
}

TEST(DnsResolverExTest, NamesThatResolveOnlyToLoopbackAreDropped)
{
    auto lookup = std::make_shared<CTableLookup>();
    lookup->forward = {{"srv", {"192.0.2.10", "192.0.2.11"}}, {"loop.example", {"127.0.0.1"}}};
    lookup->reverse = {{"192.0.2.10", "loop.example"}};
    CDnsResolverExUnix resolver(lookup);
    EXPECT_THAT(resolver.GetHostNames(), IsEmpty()) << "the address text itself is not a name";
    EXPECT_THAT(resolver.GetIpAddresses(), ElementsAre("192.0.2.10", "192.0.2.11"));
    EXPECT_EQ(resolver.GetBestNameOrIP(), "192.0.2.10");
}

TEST(DnsResolverExTest, NothingAcceptedLeavesTheHostName)
{
    auto lookup = std::make_shared<CTableLookup>();
    // Neither the name nor its addresses are usable, yet the best answer falls back to the host
    // name instead of throwing.
    lookup->hostName = "localhost";
    lookup->forward = {{"localhost", {"127.0.0.1", "::1"}}};
    CDnsResolverExUnix resolver(lookup);
    EXPECT_EQ(resolver.GetBestNameOrIP(), "localhost");
    EXPECT_THAT(resolver.GetIpAddresses(), IsEmpty());
}

TEST(DnsResolverExTest, BestNameOrAddress)
{
    // Shows the order of preference: a name with a dot beats an earlier one without, then the
    // first plain name wins, then an IPv4 address even behind an IPv6 one, and an IPv6 address
    // comes last.
    const struct
    {
        std::vector<std::string> addresses;
        std::map<std::string, std::string> reverse;
        std::string best;
    } cases[] = {
        {{"192.0.2.1", "192.0.2.2"}, {{"192.0.2.1", "alpha"}, {"192.0.2.2", "beta.example"}}, "beta.example"},
        {{"192.0.2.1", "192.0.2.2"}, {{"192.0.2.1", "alpha"}, {"192.0.2.2", "beta"}}, "alpha"},
        {{"2001:db8::1", "203.0.113.9"}, {}, "203.0.113.9"},
        {{"2001:db8::1"}, {}, "2001:db8::1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.best);
        auto lookup = std::make_shared<CTableLookup>();
        lookup->interfaces = c.addresses;
        lookup->reverse = c.reverse;
        // Gives each name a usable forward address, so that none is dropped for leading to
        // loopback.
        for (const auto& [address, name] : c.reverse)
            lookup->forward[name] = {address};
        EXPECT_EQ(CDnsResolverExUnix(lookup).GetBestNameOrIP(), c.best);
    }
}

TEST(DnsResolverExTest, FailedHostNameQueryIsNotRetried)
{
    auto lookup = std::make_shared<CTableLookup>();
    lookup->hostName.clear();
    CDnsResolverExUnix resolver(lookup);
    // Resolve passes on the lookup's own error. The later getter does not query again but reports
    // that nothing is available, and the counter stays at 1.
    EXPECT_THROW(resolver.Resolve(), std::system_error);
    EXPECT_THAT(
        [&] { resolver.GetBestNameOrIP(); },
        ThrowsMessage<std::runtime_error>("CDnsResolverEx: GetBestNameOrIP: No hostname or IP available."));
    EXPECT_EQ(lookup->hostNameQueries, 1);
}

TEST(DnsResolverExTest, LocalNamesAndAddresses)
{
    for (const std::string text : {"localhost", "localhost6", "ip6-localhost", "localhost.localdomain",
                                   "127.0.0.1", "127.0.1.1", "::1", "::"})
        EXPECT_FALSE(CDnsResolverEx::IsUsableNameOrAddress(text)) << text;
    // The local names are matched whole and by case, so a longer name ending in "localdomain" and
    // the upper-case spelling both pass.
    for (const std::string text : {"myhost.localdomain", "LOCALHOST", "192.0.2.1", "host"})
        EXPECT_TRUE(CDnsResolverEx::IsUsableNameOrAddress(text)) << text;
    EXPECT_FALSE(CDnsResolverEx::HasUsableAddress({}));
    // One usable address is enough, even behind a loopback one.
    EXPECT_TRUE(CDnsResolverEx::HasUsableAddress({"127.0.0.1", "10.0.0.1"}));
}

TEST(DnsResolverExTest, BaseResolverHasNoInterfaceAddresses)
{
    auto lookup = std::make_shared<CTableLookup>();
    // Filled to show that the base resolver ignores interfaces; the host name stays although it
    // has no forward entry.
    lookup->interfaces = {"192.0.2.10"};
    CDnsResolverEx resolver(lookup);
    EXPECT_THAT(resolver.GetIpAddresses(), IsEmpty());
    EXPECT_THAT(resolver.GetHostNames(), ElementsAre("srv"));
}

TEST(DnsResolverExTest, SystemResolverFindsSomething)
{
    // The real name service answers with at least the host name.
    EXPECT_FALSE(CDnsResolverEx::Create()->GetBestNameOrIP().empty());
}

}  // namespace
