// The two-factor record, its stored form and the one-time-password check with
// its look-ahead window and lockout, on a storage in memory.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "security/twofactor/Exceptions.h"
#include "security/twofactor/HotpGenerator.h"
#include "security/twofactor/SeedCoding.h"
#include "security/twofactor/Settings.h"
#include "security/twofactor/UserManager.h"
#include "security/twofactor/tests/MemoryUserStorage.h"

using namespace zelkorsdk;
using namespace zelkorsdk::exceptions;

namespace
{
// RFC 4226 lists its test values for this 20-byte ASCII secret, so the expected codes below come
// from the standard and not from the generator under test.
const std::string kRfcKey = "12345678901234567890";

std::string Code(const std::string& key, uint64_t counter, int digits = 6)
{
    HotpGenerator generator(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(key.size()),
                            counter, digits);
    return generator.Next();
}

// Reads the stored text directly instead of through User, which shows a field as it lies at rest.
// A dot in the path steps into a nested object, as in "Credential.Seed".
std::string Field(const std::string& record, const std::string& path)
{
    boost::property_tree::ptree tree;
    std::istringstream stream(record);
    boost::property_tree::read_json(stream, tree);
    return tree.get<std::string>(path);
}

class UserRecordTest : public ::testing::Test
{
protected:
    // Saving and loading scramble and unscramble the seed, so the table must be there before the
    // first record. The plain TEST cases in between do without this fixture.
    static void SetUpTestSuite() { Brix::Testing::InstallProjectScrambleKeyTable(); }

    // A provisioned record with the RFC 4226 key at `counter`.
    void Enrol(uint64_t counter = 0)
    {
        // Fills in by hand what provisioning would set, so no service is needed. The values are
        // set on a copy in memory and reach the storage with Save().
        User user = manager.CreateUser("ann", "+15550100");
        user.Seed = EncodeSeed(kRfcKey);
        user.OtpLength = 6;
        user.Counter = counter;
        user.Save();
    }
    // Loads the record afresh on every call, so checks see what was saved and not what an earlier
    // User object still holds.
    User Stored() { return manager.GetUser("ann"); }

    MemoryUserStorage storage;
    Settings settings{&storage, "key", "secret"};
    UserManager manager{&settings};
};
}  // namespace

TEST(HotpGeneratorTest, ProducesTheRfc4226Values)
{
    const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                              "254676", "287922", "162583", "399871", "520489"};
    // One generator runs through all ten values, so the loop also checks that Next() steps the
    // counter by one and that Counter() names the password to come.
    HotpGenerator generator(reinterpret_cast<const uint8_t*>(kRfcKey.data()), 20, 0, 6);
    for (uint64_t counter = 0; counter < 10; ++counter)
    {
        EXPECT_EQ(generator.Next(), expected[counter]) << "counter " << counter;
        EXPECT_EQ(generator.Counter(), counter + 1);
    }
    // Leading zeros are kept: 8 digits of counter 0 is "84755224", 9 digits pads.
    EXPECT_EQ(Code(kRfcKey, 0, 8), "84755224");
}

TEST(HotpGeneratorTest, RefusesBadArguments)
{
    const uint8_t key[1] = {1};
    EXPECT_THROW(HotpGenerator(nullptr, 1, 0, 6), std::invalid_argument);
    try
    {
        // The arguments are key, key length, counter and digits. A null key raises
        // std::invalid_argument, while a zero length or digit count raises the client's own range
        // error.
        HotpGenerator(key, 0, 0, 6);
        FAIL();
    }
    catch (const zelkorsdk_exception_argument_out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "Seed length cannot be zero.");
    }
    try
    {
        // The length is valid here, so the digit count alone causes the error.
        HotpGenerator(key, 1, 0, 0);
        FAIL();
    }
    catch (const zelkorsdk_exception_argument_out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "OTP length must be greater than zero.");
    }
}

TEST(SeedCodingTest, DecodesUpToTheFirstCharacterOutsideTheAlphabet)
{
    // Four characters give three bytes, three give two and two give one, with or without padding.
    // A single "T" holds six bits, too few for a byte, and gives nothing. In "TWFuTQ=TWFu"
    // decoding ends at the '=', after "Man" and "M", and ignores the rest.
    const struct
    {
        const char* text;
        const char* bytes;
    } cases[] = {{"TWFu", "Man"}, {"TWE=", "Ma"}, {"TWE", "Ma"},        {"TQ==", "M"},
                 {"TQ", "M"},     {"T", ""},      {"TWFu*TWFu", "Man"}, {"TWFuTQ=TWFu", "ManM"}};
    for (const auto& c : cases)
        EXPECT_EQ(DecodeSeed(c.text), c.bytes) << c.text;
    // Encoding does write the padding that decoding can do without.
    EXPECT_EQ(EncodeSeed("Ma"), "TWE=");
}

TEST(SettingsTest, ChecksStorageAndCredentials)
{
    MemoryUserStorage storage;
    EXPECT_THROW(Settings(nullptr, "key", "secret"), std::invalid_argument);
    // Empty credentials raise the same exception type as credentials that the service rejects, but
    // already on construction.
    EXPECT_THROW(Settings(&storage, "", "secret"), zelkorsdk_exception_invalid_api_credentials);
    EXPECT_THROW(Settings(&storage, "key", ""), zelkorsdk_exception_invalid_api_credentials);
    EXPECT_THROW(UserManager(nullptr), std::invalid_argument);
    Settings settings(&storage, "key", "secret");
    // The default text with its placeholder; the install link takes the placeholder's place when
    // the text is sent.
    EXPECT_EQ(settings.SmsInstallMessage(),
              "Download the Varn Zelkor app by opening this link: __ZELKOR_APP_INSTALL_URL__");
    EXPECT_EQ(settings.TokenName(), "SDK Token");
}

TEST_F(UserRecordTest, WritesTheCompactRecordInKeyOrder)
{
    manager.CreateUser("ann", "+15550100");
    // The comparison is exact, so field order, spacing and quoting are all fixed. Numbers and
    // booleans are stored as strings, and a new user has an empty seed and a length of 0 until
    // provisioning.
    EXPECT_EQ(
        storage.records["ann"],
        "{\"Version\":\"1\",\"UserId\":\"ann\",\"MobileNumber\":\"+15550100\",\"Credential\":{\"Counter\":"
        "\"0\",\"Seed\":\"\",\"OtpLength\":\"0\",\"TypeId\":\"HOTP\",\"Version\":\"1\"},\"IsLocked\":"
        "\"false\",\"LastSuccess\":\"0\",\"LastFailure\":\"0\",\"ConsecutiveFailures\":\"0\"}");
    // Every stored record reads back as an HOTP credential.
    EXPECT_EQ(Stored().TypeId, "HOTP");
}

TEST_F(UserRecordTest, KeepsTheKeyScrambledAtRestAndReadsPlainKeys)
{
    Enrol();
    const std::string stored = Field(storage.records["ann"], "Credential.Seed");
    // The first check shows that the clear key is absent, the second that unscrambling restores it
    // exactly, and the third that loading does this by itself.
    EXPECT_EQ(stored.find(EncodeSeed(kRfcKey)), std::string::npos);
    EXPECT_EQ(Brix::Common::Library::XorScrambleBytes(stored, false), EncodeSeed(kRfcKey));
    EXPECT_EQ(Stored().Seed, EncodeSeed(kRfcKey));

    // A record written with the key in the clear loads, and the next save
    // scrambles it.
    storage.records["ann"] =
        "{\"UserId\":\"ann\",\"MobileNumber\":\"1\",\"Credential\":{\"Counter\":3,\"Seed\":\"" +
        EncodeSeed(kRfcKey) +
        "\",\"OtpLength\":6,\"TypeId\":\"HOTP\"},\"IsLocked\":0,\"LastSuccess\":5,\"LastFailure\":6,"
        "\"ConsecutiveFailures\":1}";
    // This record also has bare numbers, a 0 for the lock and no Version, and still loads.
    // Accepting code 3 moves the counter to 4 and saves, and that save is what scrambles the key.
    EXPECT_TRUE(manager.Authenticate("ann", Code(kRfcKey, 3)));
    EXPECT_NE(Field(storage.records["ann"], "Credential.Seed"), EncodeSeed(kRfcKey));
    EXPECT_EQ(Stored().Seed, EncodeSeed(kRfcKey));
    EXPECT_EQ(Stored().Counter, 4u);
}

TEST_F(UserRecordTest, TimestampsBeyond2038RoundTrip)
{
    Enrol();
    User user = Stored();
    user.LastSuccess = 4102444800;  // 2100-01-01
    user.LastFailure = 2147483648;  // one second past the signed 32-bit range
    user.Save();
    // Read from the raw text, because a value cut to 32 bits on writing would already be wrong
    // here: 2147483648 would wrap to -2147483648.
    EXPECT_EQ(Field(storage.records["ann"], "LastFailure"), "2147483648");
    EXPECT_EQ(Stored().LastSuccess, 4102444800);
    EXPECT_EQ(Stored().LastFailure, 2147483648);
}

TEST_F(UserRecordTest, RecordsThatDoNotParseRaiseTheFormatError)
{
    // From coarse to fine: no JSON at all, missing fields, then two complete records with one bad
    // value each, the counter "x" and the lock "yes". All must end in the same exception and
    // message.
    const char* broken[] = {
        "not json",
        "{\"UserId\":\"ann\"}",
        "{\"UserId\":\"ann\",\"MobileNumber\":\"1\",\"Credential\":{\"Counter\":\"x\",\"Seed\":\"\","
        "\"OtpLength\":\"6\",\"TypeId\":\"HOTP\"},\"IsLocked\":\"false\",\"LastSuccess\":\"0\","
        "\"LastFailure\":\"0\",\"ConsecutiveFailures\":\"0\"}",
        "{\"UserId\":\"ann\",\"MobileNumber\":\"1\",\"Credential\":{\"Counter\":\"1\",\"Seed\":\"\","
        "\"OtpLength\":\"6\",\"TypeId\":\"HOTP\"},\"IsLocked\":\"yes\",\"LastSuccess\":\"0\","
        "\"LastFailure\":\"0\",\"ConsecutiveFailures\":\"0\"}",
    };
    for (const char* text : broken)
    {
        storage.records["ann"] = text;
        try
        {
            manager.GetUser("ann");
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << text;
        }
        catch (const zelkorsdk_exception_json_string_format& error)
        {
            EXPECT_STREQ(error.what(), "Error parsing JSON string");
        }
    }
    // The storage raises this one, and it must pass through without being turned into the format
    // error.
    EXPECT_THROW(manager.GetUser("nobody"), zelkorsdk_exception_user_not_found);
}

TEST_F(UserRecordTest, ChecksTheLookAheadWindowAndMovesTheCounter)
{
    struct Case
    {
        uint64_t codeCounter;
        const char* decoration;  // "" or a form of the code
        bool accepted;
        uint64_t counterAfter;
    };
    // Starting at counter 10 for every row.
    const Case cases[] = {
        {10, "", true, 11},       {34, "", true, 35},           {35, "", false, 10},       {9, "", false, 10},
        {12, "spaces", true, 13}, {10, "lastdigit", false, 10}, {10, "longer", false, 10},
    };
    for (const auto& c : cases)
    {
        // Sets the counter back to 10, since an accepted row moves it.
        Enrol(10);
        std::string code = Code(kRfcKey, c.codeCounter);
        // Turns "123456" into "123 456", which must count as the same password.
        if (std::string(c.decoration) == "spaces")
            code = code.substr(0, 3) + " " + code.substr(3);
        // The last digit goes up by one, with 9 becoming 0, so the code keeps six digits but is
        // certain to differ from the right one.
        if (std::string(c.decoration) == "lastdigit")
            code.back() = code.back() == '9' ? '0' : static_cast<char>(code.back() + 1);
        // The right six digits followed by one more must not pass as a match of the beginning.
        if (std::string(c.decoration) == "longer")
            code += "0";
        EXPECT_EQ(manager.Authenticate("ann", code), c.accepted) << c.codeCounter << c.decoration;
        EXPECT_EQ(Stored().Counter, c.counterAfter) << c.codeCounter << c.decoration;
    }
}

TEST_F(UserRecordTest, APasswordWithoutItsLeadingZeroIsRefused)
{
    uint64_t counter = 10;
    // Looks through the window that starts at 10 for a code with a leading zero; the assertion
    // after it makes sure that one was found.
    while (counter < 35 && Code(kRfcKey, counter)[0] != '0')
        ++counter;
    ASSERT_LT(counter, 35u) << "no code with a leading zero in the window";
    Enrol(10);
    // Passwords are compared as text: as numbers, "012345" and "12345" would be equal. The refusal
    // leaves the counter alone, so the full code passes next.
    EXPECT_FALSE(manager.Authenticate("ann", Code(kRfcKey, counter).substr(1)));
    EXPECT_TRUE(manager.Authenticate("ann", Code(kRfcKey, counter)));
}

TEST_F(UserRecordTest, RefusesAReplayedPassword)
{
    Enrol();
    // Accepting code 2 stores counter 3, which also uses up the skipped codes 0 and 1.
    const std::string code = Code(kRfcKey, 2);
    EXPECT_TRUE(manager.Authenticate("ann", code));
    EXPECT_FALSE(manager.Authenticate("ann", code));
    EXPECT_FALSE(manager.Authenticate("ann", Code(kRfcKey, 0)));
    EXPECT_TRUE(manager.Authenticate("ann", Code(kRfcKey, 3)));
}

TEST_F(UserRecordTest, LocksAfterTenFailuresInARowUntilUnlocked)
{
    Enrol();
    for (int i = 1; i <= 9; ++i)
        EXPECT_FALSE(manager.Authenticate("ann", "000000"));
    EXPECT_EQ(Stored().ConsecutiveFailures, 9);
    EXPECT_FALSE(Stored().IsLocked());
    const int64_t lastFailure = Stored().LastFailure;
    EXPECT_GT(lastFailure, 0);

    // A success resets the count and keeps LastFailure.
    EXPECT_TRUE(manager.Authenticate("ann", Code(kRfcKey, 0)));
    EXPECT_EQ(Stored().ConsecutiveFailures, 0);
    EXPECT_EQ(Stored().LastFailure, lastFailure);
    // Both times may fall within the same second, so equality is allowed.
    EXPECT_GE(Stored().LastSuccess, lastFailure);

    // The success in between cleared the count, so it takes ten new failures to lock and not just
    // one.
    for (int i = 1; i <= 10; ++i)
        EXPECT_FALSE(manager.Authenticate("ann", "000000"));
    EXPECT_TRUE(Stored().IsLocked());
    const std::string locked = storage.records["ann"];
    // Even the right password raises the exception instead of returning false, and neither call
    // changes the stored record.
    EXPECT_THROW(manager.Authenticate("ann", Code(kRfcKey, 1)), zelkorsdk_exception_user_locked);
    EXPECT_THROW(manager.PreAuthenticate("ann"), zelkorsdk_exception_user_locked);
    EXPECT_EQ(storage.records["ann"], locked);

    User user = manager.GetUser("ann");
    // Unlock stores its change itself; no Save() follows before the record is read again.
    user.Unlock();
    EXPECT_FALSE(Stored().IsLocked());
    EXPECT_EQ(Stored().ConsecutiveFailures, 0);
    // The counter has stayed at 1 through the lockout, so the password refused above is now
    // accepted.
    EXPECT_TRUE(manager.Authenticate("ann", Code(kRfcKey, 1)));
}

TEST_F(UserRecordTest, ARecordWithoutKeyIsNeitherCheckedNorSaved)
{
    manager.CreateUser("ann", "+15550100");
    const int saves = storage.saves;
    // PreAuthenticate looks at the lock and not at the key, so a user without one still gets 1.
    EXPECT_EQ(manager.PreAuthenticate("ann"), 1);
    try
    {
        manager.Authenticate("ann", "123456");
        FAIL();
    }
    catch (const zelkorsdk_exception_argument_out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "Seed length cannot be zero.");
    }
    // The error comes before any save, so the attempt is not counted as a failure either.
    EXPECT_EQ(storage.saves, saves);

    // A lock is reported before the missing key.
    User user = Stored();
    // Unlike Unlock, this is followed by an explicit Save() to bring the lock into the storage.
    user.SetLocked(true);
    user.Save();
    EXPECT_THROW(manager.Authenticate("ann", "123456"), zelkorsdk_exception_user_locked);
}
