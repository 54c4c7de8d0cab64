/*
 * Exercises the trust list store against a local HTTP server and the list decoder against
 * hand-made bytes. The fixture puts the store behind a chain build, with a fresh cache directory
 * and a verification store over a directory holding one root, so each test starts without a cached
 * list. The server records each request it reads, and the tests tell a download from a cache hit
 * by that count. The refusal test skips the chain build and calls FetchTrustList directly.
 */
#include "pki/trustlist/CTLCertStoreImpl.h"

#include "infrastructure/net/testing/TestServers.h"
#include "pki/chain/TrustResult.h"
#include "pki/chain/VerificationStore.h"
#include "pki/chain/X509Chain.h"
#include "pki/chain/testing/ChainFixtures.h"
#include "pki/download/CertificateHttpClient.h"
#include "pki/trustlist/CertificateTrustList.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Brix::Pki
{
namespace
{

using Testing::ServerConnection;
using Testing::TestServer;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Serves data/trust-list.stl under /ctl/<name>.stl and 404 for any other path.
TestServer::Handler ServeTrustList()
{
    const std::string list = ReadFile("data/trust-list.stl");
    std::string name = ReadFile("data/trust-list.name");
    // Drops the line ending, which would otherwise end up inside the request path. With nothing
    // but line ends, find_last_not_of gives npos, npos + 1 is 0 and the whole name is erased.
    name.erase(name.find_last_not_of("\r\n") + 1);
    // The handler outlives this function, so it holds its own copies of both strings.
    return [list, name](TestServer& server, ServerConnection& connection)
    {
        for (;;)
        {
            const std::string request = connection.ReadRequest();
            if (request.empty())
                return;
            // Recorded before the reply goes out, so a client that has its answer is already
            // counted.
            server.Record(request);
            // The blank after .stl makes this a match of the whole path, not of a prefix.
            if (request.rfind("GET /ctl/" + name + ".stl ", 0) == 0)
                connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(list.size()) +
                                "\r\n\r\n" + list);
            else
                connection.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
    };
}

class TrustListStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_rootDirectory.Copy("root.pem", "root.pem");
        m_system = Testing::MakeDirectoryStore(m_rootDirectory.Path());
        m_verification = CreateVerificationStore(m_system.get(), true, 1, &m_client, nullptr);
        ASSERT_NE(m_verification, nullptr);
        m_base = "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/";
        // Init gets 0xFB while the chain build below passes 0x7B: the two differ in 0x80 alone.
        ASSERT_TRUE(m_trustLists.Init(m_base.c_str(), (m_cache.Path() + "/cache").c_str(), m_verification,
                                      std::time(nullptr), 0xFB));
    }
    // m_trustLists was given the pointer to this store, so nothing may be fetched after this
    // point.
    void TearDown() override { DestroyVerificationStore(m_verification); }

    /// Builds the chain of `name` over a store in front of the trust lists.
    int32_t BuildWithTrustLists(const std::string& name, uint32_t* status)
    {
        CertificateStore store;
        store.SetStore(&m_trustLists);
        X509Chain chain(&store);
        static constexpr uint32_t kServerOrClient[] = {0, 1};
        const ExtendedKeyUsageRequest usages{1, 2, kServerOrClient};
        const ChainPolicyParameters parameters{3, &usages, "hub.example.test"};
        const ChainPolicy policy(ChainPolicy::kTlsServer, &parameters);
        // The trust list is fetched before the search; 0x80 is left out so it is.
        const int32_t result =
            chain.Build(Testing::LoadChainCertificate(name), 0x7B, std::time(nullptr), &policy);
        *status = chain.GetStatus();
        return result;
    }

    // Members are destroyed in reverse order, so the client goes before the agent it was given.
    StaticUserAgentProvider m_agent{"Brix Hub", "1.2"};
    CertificateHttpClient m_client{&m_agent};
    TestServer m_server{ServeTrustList()};
    Testing::TemporaryDirectory m_rootDirectory;
    Testing::TemporaryDirectory m_cache;
    std::unique_ptr<LinCertStoreImpl> m_system;
    CertificateStore* m_verification = nullptr;
    std::string m_base;
    CTLCertStoreImpl m_trustLists;
};

TEST_F(TrustListStoreTest, ListIsFetchedWithTheRequestHeadersCachedAndNotFetchedAgain)
{
    uint32_t status = 0;
    EXPECT_EQ(BuildWithTrustLists("localhost.pem", &status), LVT_Trusted) << FormatTrustResult(0, status);
    const std::vector<std::string> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // 40 characters, two for each octet of the 20-octet hash; a line ending in the file is left
    // behind.
    const std::string name = ReadFile("data/trust-list.name").substr(0, 40);
    EXPECT_EQ(requests[0].rfind("GET /ctl/" + name + ".stl HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\nAccept:*/*\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(
        requests[0].find("\r\nUser-Agent:Brix Hub cUpdate (Linux; A; 64bit; APP Brix Hub; BPC 1.2)\r\n"),
        std::string::npos)
        << requests[0];
    // The host name is the one BuildWithTrustLists puts into the policy parameters.
    EXPECT_NE(requests[0].find("\r\nOrigin:hub.example.test\r\n"), std::string::npos) << requests[0];
    EXPECT_EQ(ReadFile(m_cache.Path() + "/cache/ctl/" + name + ".stl"), ReadFile("data/trust-list.stl"));
    EXPECT_TRUE(std::filesystem::is_directory(m_cache.Path() + "/cache/crl"));

    // The cached list is used: the server hears nothing more.
    EXPECT_EQ(BuildWithTrustLists("localhost.pem", &status), LVT_Trusted);
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(TrustListStoreTest, MissingListGivesObjectNotFound)
{
    uint32_t status = 0;
    EXPECT_EQ(BuildWithTrustLists("leaf.pem", &status), LVT_HttpErrorObjectNotFound);
    // One request: a 404 answer is not asked for again.
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(TrustListStoreTest, CorruptCachedListIsFetchedAgain)
{
    const std::string name = ReadFile("data/trust-list.name").substr(0, 40);
    std::filesystem::create_directories(m_cache.Path() + "/cache/ctl");
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the build reads it.
    std::ofstream(m_cache.Path() + "/cache/ctl/" + name + ".stl") << "corrupt";
    uint32_t status = 0;
    EXPECT_EQ(BuildWithTrustLists("localhost.pem", &status), LVT_Trusted);
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(ReadFile(m_cache.Path() + "/cache/ctl/" + name + ".stl"), ReadFile("data/trust-list.stl"));
}

TEST_F(TrustListStoreTest, RequestsThatNameNoListAreRefused)
{
    const uint8_t hash[32] = {};
    const TrustListRequest longHash{hash, 32, nullptr};
    // TrustListName gives an empty name for 32 octets, and that surfaces as LVT_OutOfMemory; a
    // length of 0 is an invalid parameter instead.
    EXPECT_EQ(CTLCertStoreImpl::FetchTrustList(&m_trustLists, &longHash), LVT_OutOfMemory);
    const TrustListRequest empty{hash, 0, nullptr};
    EXPECT_EQ(CTLCertStoreImpl::FetchTrustList(&m_trustLists, &empty), LVT_InvalidParameter);
    EXPECT_EQ(CTLCertStoreImpl::FetchTrustList(nullptr, &longHash), LVT_InvalidParameter);
    EXPECT_TRUE(m_server.Requests().empty());

    CTLCertStoreImpl blocked;
    // A regular file stands where a parent directory is needed, so the cache directory cannot be
    // created. Init still succeeds; the error shows at the first fetch.
    const std::string file = m_cache.Path() + "/file";
    std::ofstream(file) << "x";
    ASSERT_TRUE(blocked.Init(m_base.c_str(), (file + "/cache").c_str(), m_verification, 0, 0xFB));
    const TrustListRequest request{hash, 20, nullptr};
    EXPECT_EQ(CTLCertStoreImpl::FetchTrustList(&blocked, &request), LVT_CannotCreateDirectory);
}

TEST(CertificateTrustListTest, DecodesTheSignedListAndRefusesShortIdentifiers)
{
    // The wrapped form: [0] { OCTET STRING { list } }.
    const uint8_t shortId[] = {0xA0, 0x24, 0x04, 0x22, 0x30, 0x20, 0x30, 0x00, 0x17, 0x0D, '2',  '6',  '1',
                               '2',  '1',  '9',  '0',  '0',  '0',  '0',  '0',  '0',  'Z',  0x30, 0x07, 0x06,
                               0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x30, 0x04, 0x30, 0x02, 0x04, 0x00};
    ByteArray bytes;
    bytes.Assign(sizeof shortId, shortId);
    // The one subject at the end, 30 02 04 00, carries an identifier of length 0 where SHA-1 needs
    // 20.
    EXPECT_FALSE(CertificateTrustList::Create(bytes));
    // The same list without subjects decodes with the SHA-1 subject hash.
    uint8_t noSubjects[sizeof shortId - 6];
    std::copy(shortId, shortId + sizeof noSubjects, noSubjects);
    // The last six bytes held the subjects, so each enclosing length shrinks by 6: 0x24 to 0x1E,
    // 0x22 to 0x1C and 0x20 to 0x1A.
    noSubjects[1] = 0x1E;
    noSubjects[3] = 0x1C;
    noSubjects[5] = 0x1A;
    bytes.Assign(sizeof noSubjects, noSubjects);
    CountedPtr<CertificateTrustList> list = CertificateTrustList::Create(bytes);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetSubjectHash(), 3);
    EXPECT_EQ(list->GetSubjects().GetSize(), 0);
}

}  // namespace
}  // namespace Brix::Pki
