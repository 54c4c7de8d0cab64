/*
 * Runs ComposeExpiryReport over a table of outcomes and compares the texts and status numbers that
 * it returns. The rows share one certificate and a span of 90 days, so the start of the message is
 * built once and a row holds only what differs.
 */
#include <gtest/gtest.h>

#include "pki/usermanager/CertificatedUserManager.h"
#include "security/PeerCertificateExpiryCheck.h"

namespace
{

using Brix::Security::Server::ComposeExpiryReport;

// The outcomes that a certificate of the test kernel does not reach: an
// obsolete signature, the two kinds about the chain, an unknown kind.
struct ReportCase
{
    std::int32_t kind;
    bool obsolete;
    // The part of the message that follows the common start; empty for the unknown kind, which has
    // no message.
    const char* validity;
    // The section is head, message and advice; without a message only the advice.
    const char* head;
    const char* advice;
    // In these rows problem repeats certificateStatus, while status goes with severity: one value
    // for 3, another for 5.
    std::int64_t certificateStatus;
    std::uint32_t severity;
    std::int64_t status;
    std::int64_t problem;
};

TEST(ExpiryReportTest, MapsEveryOutcomeToItsTextsAndStatusSymbols)
{
    Brix::Common::Library::CertificateUserManager::ExpirationDetails details;
    details.Subject = "CN=server";
    details.Issuer = "CN=authority";
    details.Serial = "0a0b";
    const std::string start =
        "Server peer certificate with subject 'CN=server' issued by 'CN=authority' with "
        "serial number '0a0b' ";
    const ReportCase cases[] = {
        {0, true, "is signed with obsolete signature algorithm and it is still valid for next 90 days",
         "OK\n", "", 0x07100000000008D4, 3, 0x071000000000021F, 0x07100000000008D4},
        {2, false, "is valid but will be invalid in 90 days", "Error\n",
         "\nYou have to set new valid peer certificate issued by valid certification authority",
         0x07100000000001F4, 5, 0x0710000000000220, 0x07100000000001F4},
        {4, false, "is valid but signing authorities will expire in 90 days", "Error\n",
         "\nYou have to set new peer certificate issued by valid certification authority"
         "\nCheck time validity of issuing certification authority",
         0x07100000000001F3, 5, 0x0710000000000220, 0x07100000000001F3},
        {9, false, "", "", "Error: Peer certificate expiration can not be determined", -1, 5,
         0x0710000000000220, -1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.kind);
        const auto report = ComposeExpiryReport(test.kind, details, test.obsolete, 90, "");
        EXPECT_EQ(report.known, test.kind != 9);
        // For kind 9 this stays empty, so the section below shrinks to the advice.
        const std::string message = report.known ? start + test.validity : std::string();
        if (report.known)
        {
            EXPECT_EQ(report.message, message);
        }
        // For kind 2 this is "Error\n", the message ending in "will be invalid in 90 days", and
        // the advice, whose leading line feed separates it from the message.
        EXPECT_EQ(report.section, test.head + message + test.advice);
        EXPECT_EQ(report.certificateStatus, test.certificateStatus);
        EXPECT_EQ(report.severity, test.severity);
        EXPECT_EQ(report.status, test.status);
        EXPECT_EQ(report.problem, test.problem);
    }
}

}  // namespace
