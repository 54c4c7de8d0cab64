/*
 * Exercises the password record by building it from raw keys or JSON text, then checking
 * verification, upgrades, password changes and the history of earlier keys. Small helpers assemble
 * JSON and parse serialized text back, so the tests look at both the object's getters and the
 * stored form. The salt travels beside the document as a separate raw string, whereas history
 * entries carry theirs in Base64 inside it. A round trip must therefore hand both halves returned
 * by Serialize to the next constructor.
 */
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"

#include <gtest/gtest.h>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/Pbkdf2.h"

namespace Brix::Common::Library
{
namespace
{

// Malformed text makes read_json throw, which fails the calling test instead of returning a
// partial tree.
boost::property_tree::ptree Parse(const std::string& text)
{
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

/// A JSON record with cheap parameters, so tests that change passwords
/// many times stay fast.
std::string Record(const std::string& hash, const std::string& algorithm, const std::string& iterations)
{
    // The hash is raw bytes, so it goes in as Base64 to keep the JSON valid. The iteration count
    // is quoted text, which lets a test pass malformed numbers through the same path.
    return "{\"hash\": \"" + EncodeBase64(hash) + "\", \"algorithm\": \"" + algorithm +
           "\", \"iterations\": \"" + iterations + "\"}";
}

// The text given is a plain key without JSON, and the parameters must follow from it: 32 bytes are
// taken as SHA-256 with 100000 iterations, 20 bytes as SHA-1 with 1000.
TEST(PasswordHashRecordTest, BareKeysOfOlderVersions)
{
    const std::string salt = "NaCl-salt";
    const std::string key32 = Pbkdf2Sha256("secret", salt, 100000, 32);
    CPasswordHashRecord record(key32, salt);
    EXPECT_EQ(record.GetAlgorithm(), "pbkdf2_sha256");
    EXPECT_EQ(record.GetIterations(), 100000);
    EXPECT_TRUE(record.Verify("secret"));
    EXPECT_FALSE(record.Verify("Secret"));
    // An upgrade needs the plain password, because a new key cannot be derived from the stored
    // one. It returns true when it replaced the key; the reread record below is current, so there
    // it returns false.
    EXPECT_TRUE(record.UpgradeIfOutdated("secret"));
    const auto [text, newSalt] = record.Serialize();
    const auto tree = Parse(text);
    EXPECT_EQ(tree.get<std::string>("algorithm"), "pbkdf2_sha256");
    EXPECT_EQ(tree.get<std::string>("iterations"), "310000");
    // The password itself did not change, so the replaced key must not show up as history.
    EXPECT_FALSE(tree.get_child_optional("history"));
    EXPECT_EQ(newSalt.size(), 64u);
    EXPECT_NE(newSalt, salt);
    CPasswordHashRecord reread(text, newSalt);
    EXPECT_TRUE(reread.Verify("secret"));
    EXPECT_FALSE(reread.UpgradeIfOutdated("secret"));

    const std::string key20 = Pbkdf2Sha1("old", salt, 1000, 20);
    CPasswordHashRecord sha1(key20, salt);
    EXPECT_EQ(sha1.GetAlgorithm(), "pbkdf2_sha1");
    EXPECT_EQ(sha1.GetIterations(), 1000);
    EXPECT_TRUE(sha1.Verify("old"));
}

TEST(PasswordHashRecordTest, IterationsText)
{
    // Trailing blanks are tolerated, but text that is not wholly a number counts as 0 and does not
    // throw. 99999999999 is above the int32_t maximum of 2147483647 and also gives 0.
    const struct
    {
        std::string text;
        int32_t iterations;
    } cases[] = {{"310000", 310000}, {"310000 ", 310000}, {"31e4", 0}, {"", 0},
                 {"-5x", 0},         {"99999999999", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CPasswordHashRecord(Record("k", "pbkdf2_sha256", c.text), "").GetIterations(),
                  c.iterations);
    }
}

TEST(PasswordHashRecordTest, OverlongPasswordNeverVerifies)
{
    // The record holds the correct key for these 1025 characters, so only the length limit can
    // make Verify fail. The same setup with 1024 characters succeeds, which pins the limit
    // exactly.
    const std::string password(1025, 'p');
    const std::string record = Record(Pbkdf2Sha256(password, "s", 2, 32), "pbkdf2_sha256", "2");
    EXPECT_FALSE(CPasswordHashRecord(record, "s").Verify(password));
    const std::string limit(1024, 'p');
    EXPECT_TRUE(CPasswordHashRecord(Record(Pbkdf2Sha256(limit, "s", 2, 32), "pbkdf2_sha256", "2"), "s")
                    .Verify(limit));
    // An empty record matches no password, not even the empty one, and an unknown algorithm name
    // gives false instead of an exception.
    EXPECT_FALSE(CPasswordHashRecord("", "").Verify(""));
    EXPECT_FALSE(CPasswordHashRecord(Record("k", "md5", "2"), "s").Verify("k"));
}

TEST(PasswordHashRecordTest, NewPasswordUsesCurrentParametersAndDropsOutdatedHistory)
{
    CPasswordHashRecord record(Record(Pbkdf2Sha1("a", "s", 2, 20), "pbkdf2_sha1", "2"), "s");
    // The result 1 means that the password equals the current one and was refused; 0 means that it
    // was changed. The old key used SHA-1 with 2 iterations, so it is dropped instead of entering
    // the history.
    EXPECT_EQ(record.ChangePassword("a"), 1);
    EXPECT_EQ(record.ChangePassword("b"), 0);
    EXPECT_TRUE(record.GetHistory().empty());
    EXPECT_EQ(record.GetAlgorithm(), "pbkdf2_sha256");
    EXPECT_EQ(record.GetIterations(), 310000);
    EXPECT_EQ(record.GetSalt().size(), 64u);
    EXPECT_TRUE(record.Verify("b"));
}

TEST(PasswordHashRecordTest, HistoryKeepsTwentyFourKeysAndSerializes)
{
    // A current record whose history is full of keys no password derives.
    CPasswordHashRecord seed("", "");
    seed.SetPassword("now");
    auto tree = Parse(seed.Serialize().first);
    boost::property_tree::ptree history;
    for (int i = 0; i < 24; ++i)
    {
        boost::property_tree::ptree entry;
        entry.put("hash", EncodeBase64("old-key-" + std::to_string(i)));
        entry.put("salt", EncodeBase64("old-salt-" + std::to_string(i)));
        // Property trees represent a JSON array as children with empty names, so the empty string
        // here is what makes write_json emit a list.
        history.push_back({"", entry});
    }
    tree.add_child("history", history);
    std::ostringstream text;
    boost::property_tree::write_json(text, tree);
    CPasswordHashRecord record(text.str(), seed.GetSalt());
    ASSERT_EQ(record.GetHistory().size(), 24u);
    ASSERT_TRUE(record.Verify("now"));

    EXPECT_EQ(record.ChangePassword("now"), 1);
    EXPECT_EQ(record.ChangePassword("next"), 0);
    ASSERT_EQ(record.GetHistory().size(), 24u);
    // The history was full, so adding the replaced key pushes out the oldest, "old-key-0". The
    // order is oldest first, with the key of "now" at the back.
    EXPECT_EQ(record.GetHistory().front().hash, "old-key-1");
    EXPECT_EQ(record.GetHistory().back().hash, seed.GetHash());
    EXPECT_TRUE(record.Verify("next"));

    const auto [serialized, salt] = record.Serialize();
    CPasswordHashRecord reread(serialized, salt);
    EXPECT_EQ(reread.GetHistory().size(), 24u);
    EXPECT_EQ(reread.GetHistory().back().hash, seed.GetHash());
    EXPECT_EQ(reread.GetHistory().back().salt, seed.GetSalt());
}

TEST(PasswordHashRecordTest, BrokenDocumentsThrow)
{
    EXPECT_ANY_THROW(CPasswordHashRecord("{not json", ""));
    EXPECT_ANY_THROW(CPasswordHashRecord("{\"history\": [{\"hash\": \"AA==\"}], \"x\": \"\"}", ""));
    // "#" is outside the Base64 alphabet, so this document is valid JSON and fails only when its
    // hash is decoded.
    EXPECT_THROW(CPasswordHashRecord("{\"hash\": \"#bad\", \"algorithm\": \"\"}", ""), std::runtime_error);
}

TEST(PasswordHashRecordTest, RandomBytesAndConstantTimeEquals)
{
    EXPECT_EQ(GenerateRandomBytes(0), "");
    EXPECT_EQ(GenerateRandomBytes(64).size(), 64u);
    // Two independent 32-byte draws coincide with a probability of 2^-256, so this inequality is
    // stable in practice.
    EXPECT_NE(GenerateRandomBytes(32), GenerateRandomBytes(32));
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
}

}  // namespace
}  // namespace Brix::Common::Library
