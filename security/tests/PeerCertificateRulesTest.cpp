/*
 * Calls two helpers directly with plain strings: one cuts a host name list into names, the other
 * turns the text of a signing failure into a numeric identifier. No kernel or database takes part.
 */
#include "security/PeerCertificateRules.h"

#include <gtest/gtest.h>

namespace
{

using Brix::Security::Server::PeerCertificateErrorId;
using Brix::Security::Server::SplitPeerHostNames;

TEST(PeerCertificateRules, HostNamesSplitAtEverySeparatorKeepingEmptyOnes)
{
    // The comma and the space each end a name, so ", " leaves an empty name between the two hosts:
    // three entries, not two.
    EXPECT_EQ(SplitPeerHostNames("a.example, 10.0.0.1"),
              (std::vector<std::string>{"a.example", "", "10.0.0.1"}));
    EXPECT_EQ(SplitPeerHostNames("a;b c"), (std::vector<std::string>{"a", "b", "c"}));
    // An empty text gives no names at all, not one empty name.
    EXPECT_TRUE(SplitPeerHostNames("").empty());
}

TEST(PeerCertificateRules, SigningFailuresMapToTheirIdentifiersInOrder)
{
    // The fifth text carries an error code as well as the empty-data wording, and the wording
    // decides: it gets 0x107 like the third.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"CreatePeerCertificate: Peer certificate validity is not fully covered by certification authority "
         "validity",
         0x0000000100000105},
        {"CreatePeerCertificate: Certification authority is not valid now", 0x0000000100000105},
        {"ParsePkcs12: Could not proccess empty data", 0x0000000100000107},
        {"ParsePkcs12: Invalid password", 0x0000000100000597},
        {"Error code: 0x56 and Could not proccess empty data", 0x0000000100000107},
        {"Could not verify password (invalid password or corrupted pkcs12 structure)", 0x0000000100000582},
        // The search is case-sensitive.
        {"ParsePkcs12: Could not verify password (invalid password or corrupted PKCS12 structure)",
         0x0000000100000104},
        {"anything else", 0x0000000100000104},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(PeerCertificateErrorId(text), id) << text;
}

}  // namespace
