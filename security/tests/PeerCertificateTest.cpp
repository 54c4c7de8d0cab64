// Certification authorities and peer certificates made through the bus by
// the module in a test kernel on the test database.
#include <gtest/gtest.h>

#include "database/testing/ScratchDatabase.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TempDirectory.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "security/tests/CertificateRequests.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::DataDefinition::Common::Product;
using Brix::Common::Module::CLocalizedException;

// Each test gets a fresh kernel with one certification authority in it. Tests that ask for a peer
// certificate sign with that authority and its pass phrase "authority pass".
class PeerCertificateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the client can sign in only to a started kernel, and the authority is
        // created by the signed-in client. The returned text is the authority's uuid, which later
        // requests use to name it.
        m_kernel.Start();
        m_client.SignIn();
        m_authority = m_client.CreateAuthority("Peers Authority", "authority pass");
    }

    /// The error of creating the peer certificate, empty on success, with
    /// the localized identifier when it has one.
    std::pair<std::string, std::uint64_t> CreateFailure(
        const std::shared_ptr<CertificateMessages::CCreatePeerCertificateAndPrivateKeyRequest>& request)
    {
        // The localized handler stands first so that the identifier is read where there is one.
        // The general handler has no identifier to offer and returns 0, the same number as
        // success, so callers tell the two apart by the text.
        try
        {
            m_client.CreatePeer(request);
            return {"", 0};
        }
        catch (const CLocalizedException& error)
        {
            return {error.what(), error.GetLocalizedTextId()};
        }
        catch (const std::exception& error)
        {
            return {error.what(), 0};
        }
    }

    CLogCapture m_log;
    // Members are built in this order and destroyed in reverse. The kernel takes its path from the
    // temporary directory and the client refers to the kernel, so both must come after what they
    // use.
    CTempDirectory m_temp;
    CSecurityKernel m_kernel{m_temp.Path().string() + "/"};
    CertificateClient m_client{m_kernel, nullptr};
    std::string m_authority;
};

// Sends one request per row and compares text and identifier. A common name passes for agent,
// proxy or server when it holds that product's word and neither of the other two; for ZUD the
// row's free text passes.
TEST_F(PeerCertificateTest, CommonNamesMustNameTheirProductAlone)
{
    const std::string agentText =
        "CreatePeerCertificate: Certificate common name contains ambiguous or no agent product string";
    const std::string proxyText =
        "CreatePeerCertificate: Certificate common name contains ambiguous or no proxy product string";
    const std::string serverText =
        "CreatePeerCertificate: Certificate common name contains ambiguous or no server product string";
    const std::string noNames =
        "CreatePeerCertificate: No DNS names or IP addresses were set for certificate";
    // One request and its outcome. The id is 0 both for a certificate that was made and for a
    // failure without a localized identifier, as in the unsupported product row.
    struct Case
    {
        int product;
        std::string commonName;
        std::string host;
        std::string error;  // empty: made
        std::uint64_t id;
    };
    // "Office AGENT 7" shows that case does not matter and that other words may stand beside the
    // product. "agent and proxy" fails because two products are named, "workstation" because none
    // is. The hosts of the accepted rows also use the comma, semicolon and space as separators.
    const std::vector<Case> cases = {
        {Product::AGENT, "Office AGENT 7", "agent7.example", "", 0},
        {Product::AGENT, "agent and proxy", "a.example", agentText, 0x0000000100000104},
        {Product::AGENT, "agent server", "a.example", agentText, 0x0000000100000104},
        {Product::AGENT, "workstation", "a.example", agentText, 0x0000000100000104},
        {Product::PROXY, "Proxy", "p.example,10.0.0.1", "", 0},
        {Product::PROXY, "proxy agent", "p.example", proxyText, 0x0000000100000104},
        {Product::SERVER, "server", "s.example;10.1.2.3 ::1", "", 0},
        {Product::SERVER, "server agent", "s.example", serverText, 0x0000000100000104},
        {Product::SERVER, "server proxy", "s.example", serverText, 0x0000000100000104},
        {Product::ZUD, "anything at all", "z.example", "", 0},
        {Product::CONSOLE, "console", "c.example",
         "CreatePeerCertificateAndPrivateKey: Unsupported product type", 0},
        // The names are checked before the product.
        {Product::CONSOLE, "console", "", noNames, 0x0000000100000104},
        {Product::AGENT, "agent", "", noNames, 0x0000000100000104},
    };
    for (const auto& c : cases)
    {
        // Several rows share a common name or a host, so a failure message needs both to point at
        // one row.
        SCOPED_TRACE(c.commonName + " / " + c.host);
        const auto [error, id] = CreateFailure(
            PeerRequest(m_authority, "authority pass", c.product, c.commonName, c.host, "peer"));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(id, c.id);
    }
}

// Provokes three signing failures through the bus and checks only the identifier, since the
// mapping from text to identifier has its own test. The requests differ from a valid one in a
// single respect each.
TEST_F(PeerCertificateTest, SigningFailuresCarryTheirIdentifiers)
{
    // A wrong authority pass phrase.
    auto wrong = PeerRequest(m_authority, "not the pass", Product::AGENT, "agent", "a.example", "peer");
    EXPECT_EQ(CreateFailure(wrong).second, 0x0000000100000597u);
    // A validity the authority does not cover.
    auto long_ = PeerRequest(m_authority, "authority pass", Product::AGENT, "agent", "a.example", "peer");
    // The attributes are replaced as a whole, so the common name "agent" is given again. The span
    // of 365 * 20 = 7300 is there to reach past the end of the authority's own validity.
    long_->GetCertificateAttributes() = Attributes("agent", 365 * 20);
    EXPECT_EQ(CreateFailure(long_).second, 0x0000000100000105u);
    // An imported authority has no private key to sign with.
    auto import = std::make_shared<CertificateMessages::CAddCertificationAuthorityRequest>();
    import->SetCertificate(
        Brix::Common::Library::CertificationAuthority::CreateCertificationAuthorityManager()->ConvertPemToDer(
            m_client
                .ExportPem(m_client.CreatePeer(m_authority, "authority pass", Product::AGENT, "agent",
                                               "a.example", "peer"),
                           "peer")
                .chain));
    import->SetDescription("imported");
    // The certificate just imported is the exported chain of an ordinary agent certificate,
    // converted from PEM to DER because the import takes DER. The answer gives the uuid under
    // which it is now stored as an authority, and the next request names that uuid as its signer.
    const std::string imported =
        m_client.AskFor<CertificateMessages::CAddCertificationAuthorityResponse>(import)
            ->GetIdentification()
            .uuid()
            .uuid();
    auto unsigned_ = PeerRequest(imported, "authority pass", Product::AGENT, "agent", "a.example", "peer");
    // The identifier is the one that belongs to the empty-data text: the missing key shows up as
    // empty data, not as a wrong pass phrase.
    EXPECT_EQ(CreateFailure(unsigned_).second, 0x0000000100000107u);
}

// Sends one bad request to create an authority and one to import an authority, then counts the
// stored rows to show that neither left a trace.
TEST_F(PeerCertificateTest, AuthorityRequestsRefuseBadInputBeforeStoringAnything)
{
    // 29 February of a year that is no leap year fails in the date library.
    auto leap = AuthorityRequest("Leap Authority", "pass");
    // 2027 is not divisible by 4, so its February ends on the 28th. The three parts are set one by
    // one on a request that is otherwise valid, which leaves the date as the only reason to fail.
    leap->GetCertificateAttributes().mutable_validfrom()->set_year(2027);
    leap->GetCertificateAttributes().mutable_validfrom()->set_month(2);
    leap->GetCertificateAttributes().mutable_validfrom()->set_day(29);
    try
    {
        m_client.AskFor<CertificateMessages::CCreateCertificationAuthorityResponse>(leap);
        // Reached only when the request succeeds. Without this line a missing exception would let
        // the test pass.
        ADD_FAILURE() << "no failure";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ(error.what(), "Day of month is not valid for year");
    }
    // Bytes that are no DER certificate.
    auto import = std::make_shared<CertificateMessages::CAddCertificationAuthorityRequest>();
    import->SetCertificate("not a certificate");
    // Unlike the date error above, this failure must arrive as a localized exception; one of
    // another type would leave the handler below unused and fail the test.
    try
    {
        m_client.AskFor<CertificateMessages::CAddCertificationAuthorityResponse>(import);
        ADD_FAILURE() << "no failure";
    }
    catch (const CLocalizedException& error)
    {
        EXPECT_STREQ(error.what(), "ParseDerCertificate: d2i_X509 failed");
        EXPECT_EQ(error.GetLocalizedTextId(), 0x0000000100000103u);
    }
    // The one row is the authority made in SetUp. The count is cast to text because the helper's
    // result is compared as text.
    EXPECT_EQ(QueryText(m_kernel.ConnectionString(),
                        "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_certification_authorities"),
              "1");
}

TEST_F(PeerCertificateTest, TheIssuerIsFoundByUuidOrReportedWithBothTries)
{
    auto known = std::make_shared<CertificateMessages::CGetCertificateIssuerRequest>();
    // The lookup goes by the uuid of the authority from SetUp, and a certificate that is not empty
    // is enough here; its content is not compared.
    known->GetCertificationAuthorityUuid().set_uuid(m_authority);
    EXPECT_FALSE(m_client.AskFor<CertificateMessages::CGetCertificateIssuerResponse>(known)
                     ->GetIssuerCertificate()
                     .empty());

    auto unknown = std::make_shared<CertificateMessages::CGetCertificateIssuerRequest>();
    // No authority was created under this uuid, so both ways of looking for the issuer have to
    // fail.
    unknown->GetCertificationAuthorityUuid().set_uuid("00000000-0000-0000-0057-00000000dead");
    try
    {
        m_client.AskFor<CertificateMessages::CGetCertificateIssuerResponse>(unknown);
        ADD_FAILURE() << "no failure";
    }
    catch (const CLocalizedException& error)
    {
        const std::string text = error.what();
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // texts of the two tries themselves are left open, only the frame around them is fixed.
        EXPECT_EQ(text.rfind("GetCertificateIssuer: First try failed with: ", 0), 0u) << text;
        EXPECT_NE(text.find(", Second try failed with: "), std::string::npos) << text;
        EXPECT_EQ(error.GetLocalizedTextId(), 0x0000000400000014u);
    }
}

}  // namespace
}  // namespace Brix::Testing
