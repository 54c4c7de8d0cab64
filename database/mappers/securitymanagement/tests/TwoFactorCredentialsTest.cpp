/*
 * Checks that the three two-factor credential texts survive the way through the mapper into the
 * key-value table and back, and that a server uuid resolves to its identificator. Read() goes
 * through the mapper, while StoredHex() and Committed() look at the table rows themselves, so a
 * test can tell what is stored from what is handed back.
 */
#include <string>
#include <tuple>

#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{
namespace
{

using Credentials = std::tuple<std::string, std::string, std::string>;

class CTwoFactorCredentialsTest : public CSecurityMapperTest
{
protected:
    Credentials Read()
    {
        Credentials credentials;
        m_mapper->ReadTwoFactorCredentials(std::get<0>(credentials), std::get<1>(credentials),
                                           std::get<2>(credentials));
        return credentials;
    }

    // Hex keeps scrambled bytes comparable whatever their values are; each stored byte gives two
    // digits.
    static std::string StoredHex(const std::string& key)
    {
        return Committed("SELECT HEX(pair_value) FROM tbl_key_value_pairs WHERE pair_key = '" + key + "'");
    }
};

TEST_F(CTwoFactorCredentialsTest, EmptyTableReadsThreeEmptyTexts)
{
    EXPECT_EQ(Read(), Credentials());
}

// The account identifier is kept as given; key and secret are stored
// scrambled and read back as they were given, also when written again.
TEST_F(CTwoFactorCredentialsTest, KeyAndSecretAreStoredScrambledAndReadBackAsGiven)
{
    const std::string key = RandomPassword();
    const std::string secret = RandomPassword() + RandomPassword();
    m_mapper->StoreTwoFactorCredentials("seat-4711", key, secret);

    EXPECT_EQ(Read(), Credentials("seat-4711", key, secret));
    EXPECT_EQ(Committed("SELECT CONVERT(pair_value USING utf8mb4) FROM tbl_key_value_pairs WHERE pair_key = "
                        "'zelkor-seat-id'"),
              "seat-4711");
    for (const auto& [name, clear] : {std::pair{"zelkor-key", key}, std::pair{"zelkor-secret", secret}})
    {
        SCOPED_TRACE(name);
        const std::string hex = StoredHex(name);
        // Scrambling keeps the length: a clear text of 10 bytes must show as 20 hex digits.
        EXPECT_EQ(hex.size(), 2 * clear.size());
        // A count of 0 would also come from an absent row; the length check above rules that out
        // for a text that is not empty.
        EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key = '" +
                            std::string(name) + "' AND pair_value = '" + clear + "'"),
                  "0");
    }

    // The second store overwrites the rows of the first, and an empty key still keeps its row, so
    // the count is 3 rather than 2 or 6.
    m_mapper->StoreTwoFactorCredentials("seat-4712", "", "other");
    EXPECT_EQ(Read(), Credentials("seat-4712", "", "other"));
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key LIKE 'zelkor-%'"), "3");
}

TEST_F(CTwoFactorCredentialsTest, ServerIdentificatorOfAServerUuid)
{
    const std::string server = SecurityUuid(77);
    // Clears the uuid first, so the row inserted next is the only one the lookup can find.
    Execute("DELETE FROM tbl_servers WHERE server_uuid = " + UuidLiteral(server));
    Execute(
        "INSERT INTO tbl_servers (server_uuid, server_identificator, server_comment, server_mask) VALUES (" +
        UuidLiteral(server) + ", 'hub-77', 'the test server', '255.255.0.0')");

    EXPECT_EQ(m_mapper->GetServerIdentificator(server), "hub-77");
    // A well-formed uuid without a server and a text that is no uuid both give an empty text
    // instead of an exception, so a caller cannot tell them apart.
    EXPECT_EQ(m_mapper->GetServerIdentificator(SecurityUuid(78)), "");
    EXPECT_EQ(m_mapper->GetServerIdentificator("not a uuid"), "");
}

}  // namespace
}  // namespace Brix::Testing
