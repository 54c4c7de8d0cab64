/*
 * Checks how a CIdTokenRegister keeps its signing secret in the key-value table and signs ID
 * tokens with it. A test leaves the table empty or stores a value, builds a register with a fixed
 * clock, and compares the secret or token it gives with the stored value or with a signature
 * worked out by hand. A further register made in the same test has only the table in common with
 * the earlier one, which is how a server restart is imitated. The secret has to survive that,
 * since signatures are checked by computing them again with it.
 */
#include "security/authentication/IdTokenRegister.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include <google/protobuf/util/json_util.h>
#include "Services/Authentication/id_token.pb.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/Pbkdf2.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "security/authentication/IdTokenVerifier.h"
#include "security/authentication/tests/TokenDatabase.h"

namespace Brix::Authentication::Server
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using namespace std::chrono_literals;
using testing::ThrowsMessage;

constexpr const char* kKey = CIdTokenRegister::kSecretKey;

// 2026-03-01 23:59:59 UTC.
const auto kIssueTime = std::chrono::system_clock::from_time_t(1772409599);

class IdTokenRegisterTest : public Brix::Testing::TokenDatabaseTest
{
protected:
    static std::unique_ptr<CIdTokenRegister> NewRegister()
    {
        // The random generator and verifier are new for each register, and the clock stands still
        // at kIssueTime, so the issue and expiry times can be compared exactly.
        return std::make_unique<CIdTokenRegister>(Brix::Common::Library::Random::MakeSharedRandomGenerator(),
                                                  KeyValue(), std::make_shared<CIdTokenVerifier>(),
                                                  [] { return kIssueTime; });
    }
    // The text is not checked to be a UUID; one test passes "u". It later appears as the token's
    // subject as well as in its claims.
    static Auth::EntityClaims DeviceClaims(const std::string& uuid)
    {
        Auth::EntityClaims claims;
        claims.set_type(Auth::DEVICE);
        claims.mutable_device_entity_claims()->mutable_uuid()->set_uuid(uuid);
        return claims;
    }
    static bool IsSecretText(const std::string& text)
    {
        // regex_match has to cover the whole text, so this means exactly 32 letters or digits and
        // nothing around them.
        return std::regex_match(text, std::regex("[a-zA-Z0-9]{32}"));
    }
};

TEST_F(IdTokenRegisterTest, CreatesTheSecretOnceAndKeepsItScrambled)
{
    // The register is a temporary and gone after this statement; what the next one returns has to
    // come from the table.
    const std::string secret = NewRegister()->GetTokenSecret();
    EXPECT_TRUE(IsSecretText(secret)) << secret;
    const std::string stored = Stored(kKey);
    EXPECT_EQ(stored.find(secret), std::string::npos) << "the secret is not kept in the clear";
    // Passing false undoes the scrambling, which shows that the stored bytes still hold the very
    // secret that was handed out.
    EXPECT_EQ(Brix::Common::Library::XorScrambleBytes(stored, false), secret);

    EXPECT_EQ(NewRegister()->GetTokenSecret(), secret) << "a restarted server signs with the same secret";
    // Reading an existing secret must leave the stored value as it is, byte for byte.
    EXPECT_EQ(Stored(kKey), stored);
}

TEST_F(IdTokenRegisterTest, TakesASecretKeptInTheClearAndRewritesItScrambled)
{
    // The value has the form of a generated secret, 32 letters and digits, but is stored without
    // scrambling.
    const std::string plain = "Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z";
    Store(kKey, plain);
    EXPECT_EQ(NewRegister()->GetTokenSecret(), plain);
    EXPECT_EQ(Brix::Common::Library::XorScrambleBytes(Stored(kKey), false), plain);
    // This register meets the rewritten value, so both stored forms have to lead to the same
    // secret.
    EXPECT_EQ(NewRegister()->GetTokenSecret(), plain);
}

TEST_F(IdTokenRegisterTest, AnEmptyStoredValueCountsAsNoSecret)
{
    // An entry that exists but is empty is replaced by a new secret, unlike the unreadable values
    // in the next test, which are refused.
    Store(kKey, "");
    const std::string secret = NewRegister()->GetTokenSecret();
    EXPECT_TRUE(IsSecretText(secret)) << secret;
    EXPECT_EQ(Brix::Common::Library::XorScrambleBytes(Stored(kKey), false), secret);
}

TEST_F(IdTokenRegisterTest, AnUnreadableStoredSecretIsRefusedAndLeftAlone)
{
    // The values fail in different ways: five characters are too few, the second has the right
    // length of 32 but contains hyphens, and the third has allowed characters but 64 of them.
    for (const std::string& value :
         {std::string("short"), std::string("not-a-secret-but-exactly-32-char"), std::string(64, 'Z')})
    {
        SCOPED_TRACE(value);
        Clear();
        Store(kKey, value);
        const auto reg = NewRegister();
        EXPECT_ANY_THROW(reg->GetTokenSecret());
        // The refusal must not overwrite the value. A new secret in its place would make tokens
        // signed with the old one fail their check.
        EXPECT_EQ(Stored(kKey), value);
    }
}

TEST_F(IdTokenRegisterTest, IssuesADeviceTokenSignedOverItsJsonText)
{
    const auto reg = NewRegister();
    Auth::SignedToken token;
    reg->IssueIdToken("IdentityVerifier", "AuthenticationService", "nonce-1",
                      DeviceClaims("2f0c6bb4-8f7e-4a8c-b1f4-0f3d1f2e9a77"), token);

    EXPECT_EQ(token.header().algorithm(), "RS256");
    EXPECT_EQ(token.header().type(), "JWT");
    const auto& payload = token.payload();
    // The fixed 4 and the class [89ab] ask for a random (version 4) UUID, in lower case.
    EXPECT_TRUE(
        std::regex_match(payload.identifier(),
                         std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << payload.identifier();
    EXPECT_EQ(payload.issuer(), "IdentityVerifier");
    EXPECT_EQ(payload.audience(), "AuthenticationService");
    EXPECT_EQ(payload.nonce(), "nonce-1");
    EXPECT_EQ(payload.subject(), "2f0c6bb4-8f7e-4a8c-b1f4-0f3d1f2e9a77");
    EXPECT_EQ(payload.claims().device_entity_claims().uuid().uuid(), "2f0c6bb4-8f7e-4a8c-b1f4-0f3d1f2e9a77");
    const auto& issued = payload.issued_at();
    const auto& expires = payload.expiration_time();
    EXPECT_EQ((std::vector<int>{issued.year(), issued.month(), issued.day(), issued.hour(), issued.minute(),
                                issued.second()}),
              (std::vector<int>{2026, 3, 1, 23, 59, 59}));
    // The token is valid for 24 hours. Issued one second before midnight on 1 March, it expires at
    // 23:59:59 on 2 March, so the date has to roll over while the time of day stays.
    EXPECT_EQ((std::vector<int>{expires.year(), expires.month(), expires.day(), expires.hour(),
                                expires.minute(), expires.second()}),
              (std::vector<int>{2026, 3, 2, 23, 59, 59}));

    // The signing input rebuilt by hand: the typed JSON of each part in
    // unpadded URL-safe Base64, joined by a dot.
    const auto urlText = [](std::string json)
    {
        std::string text = Brix::Common::Library::EncodeBase64(json);
        // This cuts everything after the last character that is not padding: "QQ==" has it at
        // index 1, so erasing from 2 leaves "QQ". Text without padding stays whole.
        text.erase(text.find_last_not_of('=') + 1);
        for (char& c : text)
            c = c == '+' ? '-' : c == '/' ? '_' : c;
        return text;
    };
    std::string payloadJson;
    ASSERT_TRUE(
        google::protobuf::util::MessageToJsonString(payload, &payloadJson,
                                                    []
                                                    {
                                                        google::protobuf::util::JsonPrintOptions options;
                                                        // Without this option the printer would write
                                                        // issuedAt instead of issued_at, and the signature
                                                        // over the text would no longer match.
                                                        options.preserve_proto_field_names = true;
                                                        return options;
                                                    }())
            .ok());
    // The signature covers exact bytes, so the type names, the quotes and even the spaces before
    // the closing braces belong to the format. Changing one of them invalidates the signature.
    const std::string input =
        urlText(
            R"({"Brix.Common.Services.Authentication.SignedTokenHeader": {"algorithm":"RS256","type":"JWT"} })") +
        "." + urlText("{\"Brix.Common.Services.Authentication.IDToken\": " + payloadJson + " }");
    // This checks the hand-made input itself; the joining dot is not among the characters searched
    // for.
    EXPECT_EQ(input.find_first_of("=+/"), std::string::npos);
    // Signing is a PBKDF2 computation over the input and the token secret with a 32-byte result. A
    // checker has to use the same parameters and the same secret.
    EXPECT_EQ(token.signature(), Pbkdf2Sha256(input, reg->GetTokenSecret(), 100000, 32));
}

TEST_F(IdTokenRegisterTest, TokensForTheSameInputsDifferInIdentifierAndSignature)
{
    const auto reg = NewRegister();
    Auth::SignedToken first;
    Auth::SignedToken second;
    reg->IssueIdToken("IdentityVerifier", "AuthenticationService", "n", DeviceClaims("u"), first);
    reg->IssueIdToken("IdentityVerifier", "AuthenticationService", "n", DeviceClaims("u"), second);
    // The clock stands still and the inputs are equal, so the random identifier has to make the
    // difference. It is part of the signed payload and thereby changes the signature too.
    EXPECT_NE(first.payload().identifier(), second.payload().identifier());
    EXPECT_NE(first.signature(), second.signature());
}

TEST_F(IdTokenRegisterTest, OnlyDeviceClaimsAreSigned)
{
    const auto reg = NewRegister();
    Auth::EntityClaims user;
    user.set_type(Auth::LOCAL_USER);
    Auth::SignedToken refused;
    EXPECT_THAT([&] { reg->IssueIdToken("IdentityVerifier", "AuthenticationService", "n", user, refused); },
                ThrowsMessage<std::runtime_error>("Unsupported entity type."));
    // A refused call must leave the token untouched, so a caller cannot pass on a half-filled one.
    EXPECT_TRUE(refused.signature().empty());
    EXPECT_FALSE(refused.has_payload());

    // Only the entity type decides whether a token is issued: device claims without a UUID are
    // signed too, with an empty subject.
    Auth::EntityClaims bareDevice;
    bareDevice.set_type(Auth::DEVICE);
    Auth::SignedToken token;
    reg->IssueIdToken("IdentityVerifier", "AuthenticationService", "n", bareDevice, token);
    EXPECT_EQ(token.payload().subject(), "");
    EXPECT_EQ(token.signature().size(), 32u);
}

}  // namespace
}  // namespace Brix::Authentication::Server
