#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "pki/testing/Hex.h"

// The initial static group token on the installed schema: the secret row
// that the first issue creates or fills, the tokens issued and refused, and
// first issues that race another writer of the secret on connections of
// their own.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Library::DecodeBase64;
using Brix::Common::Library::EncodeBase64;

const std::string kSecretWhere = " WHERE pair_key = 'initial_static_group_secret'";
/// A secret that another writer stores: 32 bytes.
const std::string kOtherSecretHex = "00112233445566778899AABBCCDDEEFF0F1E2D3C4B5A69788796A5B4C3D2E1F0";

std::string HexOf(const std::string& bytes)
{
    return ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Flipped(std::string payload, std::size_t index)
{
    payload[index] = static_cast<char>(payload[index] ^ 0x01);
    return payload;
}

class CInitialStaticGroupTokenTest : public CStaticGroupsMapperTest
{
protected:
    std::string Issue(const std::string& group)
    {
        std::string token;
        m_mapper->GetStaticGroupToken(group, token);
        return token;
    }
    /// "true <group>" or "false <output>", the output starting as "untouched".
    std::string Extracted(const std::string& token)
    {
        std::string group = "untouched";
        const bool accepted = m_mapper->ExtractStaticGroupToken(token, group);
        return (accepted ? "true " : "false ") + group;
    }
    /// "<rows> <bytes of their values>" of the secret's key.
    static std::string SecretRow()
    {
        return Committed(
            "SELECT CONCAT(COUNT(*), ' ', COALESCE(SUM(LENGTH(pair_value)), 0)) FROM "
            "tbl_key_value_pairs" +
            kSecretWhere);
    }
    static std::string StoredSecret()
    {
        const auto bytes =
            FromHex(Committed("SELECT HEX(pair_value) FROM tbl_key_value_pairs" + kSecretWhere));
        return std::string(bytes.begin(), bytes.end());
    }
    /// Runs the statement on a connection of its own and commits.
    static void Execute(const std::string& sql) { ExecuteOn(s_db->Cs(), sql); }
    /// Other sessions on this database inside a statement that writes the
    /// table.
    static int KeyValueWritesRunning()
    {
        return std::stoi(
            Committed("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND ID <> "
                      "CONNECTION_ID() AND INFO LIKE '%tbl_key_value_pairs%' AND INFO NOT LIKE 'SELECT%'"));
    }
};

TEST_F(CInitialStaticGroupTokenTest, TwoTokensForOneGroupDifferAndBothVerifyUnderOneCreatedSecret)
{
    // Upper case: the group text comes back exactly as it was given.
    const std::string group = "00000000-0000-0000-0B0B-000000000003";
    ASSERT_EQ(SecretRow(), "0 0");

    const std::string first = Issue(group);
    const std::string second = Issue(group);

    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 120u);
    EXPECT_EQ(Extracted(first), "true " + group);
    EXPECT_EQ(Extracted(second), "true " + group);
    EXPECT_EQ(SecretRow(), "1 32");

    // Group text, nonce, and the MAC of the nonce and the group under the
    // stored secret.
    const std::string payload = DecodeBase64(first);
    ASSERT_EQ(payload.size(), 88u);
    EXPECT_EQ(payload.substr(0, 36), group);
    std::string mac;
    Mapper::ComputeTokenMac(payload.substr(36, 32), StoredSecret(), group, mac);
    EXPECT_EQ(payload.substr(68), mac);
}

TEST_F(CInitialStaticGroupTokenTest, TheMacIsHmacSha1OfTheNonceFollowedByTheGroup)
{
    // The first HMAC-SHA1 vector of RFC 2202, its message cut in two.
    std::string mac(30, 'x');
    Mapper::ComputeTokenMac("Hi ", std::string(20, '\x0b'), "There", mac);
    EXPECT_EQ(HexOf(mac), "b617318655057264e28bc0b6fb378c8ef146be00");
}

TEST_F(CInitialStaticGroupTokenTest, AlteredMalformedAndForeignTokensAreRefused)
{
    const std::string token = Issue(kOffice);
    const std::string payload = DecodeBase64(token);
    const std::string shortGroupToken = Issue(kOffice.substr(0, 35));

    const std::vector<std::pair<const char*, std::string>> cases{
        {"a changed byte of the group text", EncodeBase64(Flipped(payload, 20))},
        {"a changed byte of the nonce", EncodeBase64(Flipped(payload, 40))},
        {"a changed last byte", EncodeBase64(Flipped(payload, 87))},
        {"one byte more", EncodeBase64(payload + "x")},
        {"a short text", token.substr(0, 40)},
        {"an empty text", ""},
        {"no Base64", "*" + token.substr(1)},
        {"a group text of 35 characters", shortGroupToken},
    };
    for (const auto& [name, presented] : cases)
        EXPECT_EQ(Extracted(presented), "false untouched") << name;
    EXPECT_EQ(Extracted(token), "true " + kOffice);

    // What another database issued is signed with another secret.
    Execute("UPDATE tbl_key_value_pairs SET pair_value = UNHEX('" + kOtherSecretHex + "')" + kSecretWhere);
    EXPECT_EQ(Extracted(token), "false untouched");
    EXPECT_EQ(Extracted(Issue(kOffice)), "true " + kOffice);
}

TEST_F(CInitialStaticGroupTokenTest, ExtractionWithoutASecretAnswersFalseAndStoresNone)
{
    const std::string token = Issue(kLab);
    Execute("DELETE FROM tbl_key_value_pairs" + kSecretWhere);
    EXPECT_EQ(Extracted(token), "false untouched");
    EXPECT_EQ(SecretRow(), "0 0");

    Execute("INSERT INTO tbl_key_value_pairs VALUES ('initial_static_group_secret', '')");
    EXPECT_EQ(Extracted(token), "false untouched");
    EXPECT_EQ(SecretRow(), "1 0");
}

TEST_F(CInitialStaticGroupTokenTest, AnEmptySecretRowIsFilledNotAddedAndKeptAfterwards)
{
    for (const char* value : {"''", "NULL"})
    {
        Execute("DELETE FROM tbl_key_value_pairs" + kSecretWhere);
        Execute(std::string("INSERT INTO tbl_key_value_pairs VALUES ('initial_static_group_secret', ") +
                value + ")");

        const std::string first = Issue(kOffice);
        EXPECT_EQ(SecretRow(), "1 32") << value;
        const std::string secret = StoredSecret();
        const std::string second = Issue(kLab);

        EXPECT_EQ(StoredSecret(), secret) << value;
        EXPECT_EQ(Extracted(first), "true " + kOffice) << value;
        EXPECT_EQ(Extracted(second), "true " + kLab) << value;
    }
}

// Two first issues, each on a connection of its own, find the secret's row
// missing or empty and wait behind another writer that is storing a secret
// there. When the writer commits, both must sign with its secret; when it
// rolls back, the two race each other and both must sign with the one that
// was stored first. Neither may fail on a row it did not see, nor overwrite
// a stored secret.
TEST_F(CInitialStaticGroupTokenTest, FirstIssuesAtOnceAllSignWithTheOneStoredSecret)
{
    const std::string secret = "UNHEX('" + kOtherSecretHex + "')";
    const std::string insert = "INSERT INTO tbl_key_value_pairs VALUES ('initial_static_group_secret', ";
    const std::string emptyRow = insert + "'')";
    const std::string fill = "UPDATE tbl_key_value_pairs SET pair_value = " + secret + kSecretWhere;
    struct Case
    {
        const char* name;
        std::string before;
        std::string writer;
        bool commit;
    };
    const std::vector<Case> cases{
        {"no row, the writer commits", "", insert + secret + ")", true},
        {"an empty row, the writer commits", emptyRow, fill, true},
        {"no row, the writer rolls back", "", insert + secret + ")", false},
        {"an empty row, the writer rolls back", emptyRow, fill, false},
    };
    for (const auto& [name, before, writer, commit] : cases)
    {
        Execute("DELETE FROM tbl_key_value_pairs" + kSecretWhere);
        if (!before.empty())
            Execute(before);
        otl_connect other;
        other.rlogon(s_db->Cs().c_str(), 0);
        other.direct_exec(writer.c_str());

        std::string tokens[2];
        std::string failures[2];
        std::vector<std::thread> issuers;
        for (int i = 0; i < 2; ++i)
            issuers.emplace_back(
                [&, i]
                { failures[i] = Failure([&] { m_mapper->GetStaticGroupToken(kOffice, tokens[i]); }); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (KeyValueWritesRunning() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(KeyValueWritesRunning(), 2) << name << ": both issues wait behind the other writer";
        if (commit)
            other.commit();
        else
            other.rollback();
        other.logoff();
        for (auto& issuer : issuers)
            issuer.join();

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(failures[i], "") << name;
            EXPECT_EQ(Extracted(tokens[i]), "true " + kOffice) << name;
        }
        EXPECT_EQ(SecretRow(), "1 32") << name;
        EXPECT_EQ(HexOf(StoredSecret()) == "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0",
                  commit)
            << name;
    }
}

}  // namespace
}  // namespace Brix::Testing
