#include "infrastructure/hostname/DNSResolver.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace
{
// What the system's resolver says about a name: the name of its first
// address, or its numeric form; empty when the name does not resolve.
std::string SystemAnswer(const std::string& name)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), "http", &hints, &list) != 0)
        return {};
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    int rc = getnameinfo(list->ai_addr, list->ai_addrlen, host, sizeof host, service, sizeof service, 0);
    freeaddrinfo(list);
    return rc == 0 ? host : std::string();
}

TEST(DNSResolver, LocalHostNameIsTheNameOfItsFirstAddress)
{
    char name[1024] = {};
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    const std::string expected = SystemAnswer(name);
    EXPECT_EQ(CDNSResolver::ResolveLocalHostName(), expected.empty() ? std::string(name) : expected);
}

TEST(DNSResolver, AnswersPerHostName)
{
    struct Case
    {
        const char* hostName;
        const char* expected;
    };
    const Case cases[] = {
        {"localhost", "localhost"},                        // resolves, has a reverse entry
        {"no-such-host.invalid", "no-such-host.invalid"},  // does not resolve: the plain name
        {"127.0.0.45", "127.0.0.45"},                      // an address without a name: numeric text
    };
    for (const Case& c : cases)
    {
        int reads = 0;
        const std::string result = CDNSResolver::ResolveHostName(
            [&]
            {
                ++reads;
                return std::string(c.hostName);
            });
        EXPECT_EQ(result, c.expected) << c.hostName;
        const bool resolves = !SystemAnswer(c.hostName).empty();
        EXPECT_EQ(reads, resolves ? 1 : 2) << "the plain name is read again only for the fallback";
    }
}

TEST(DNSResolver, UnreadableHostNameReachesTheCaller)
{
    int reads = 0;
    EXPECT_THROW(CDNSResolver::ResolveHostName(
                     [&]() -> std::string
                     {
                         ++reads;
                         throw std::runtime_error("no host name");
                     }),
                 std::runtime_error);
    EXPECT_EQ(reads, 2);
}
}  // namespace
