/*
 * Builds signed ID tokens for devices and looks after the secret they are signed with.
 * IssueIdToken encodes header and payload as text, fetches the secret through GetTokenSecret and
 * lets the verifier compute the signature over both texts. GetTokenSecret answers from memory once
 * it has succeeded; before that it reads the key-value table, or generates a secret when the table
 * has none.
 */
#include "security/authentication/IdTokenRegister.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "Services/Authentication/id_token.pb.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "security/authentication/IdTokenSigningInput.h"

namespace Brix::Authentication::Server
{

namespace Auth = Brix::Common::Services::Authentication;

namespace
{

// The secret is kept as the upper-case hexadecimal text of its scrambled
// bytes: twice as long as the plain secret, so the two forms never mix up.
constexpr bool kHexForm = false;

// Exactly 32 ASCII letters or digits. The ranges are spelt out, so the result does not depend on
// the process locale as isalnum would.
bool IsPlainSecret(const std::string& value)
{
    return value.size() == static_cast<std::size_t>(CIdTokenRegister::kSecretLength) &&
           std::all_of(value.begin(), value.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                       });
}

// The plain secret of a stored value; empty when none is stored. A value that
// is neither form is refused rather than replaced: replacing it would make
// every token signed with it invalid.
std::string ReadStoredSecret(const std::string& stored)
{
    if (stored.empty() || IsPlainSecret(stored))
        return stored;
    std::string plain;
    // Only a text of 64 characters is unscrambled. With any other length plain stays empty, fails
    // the check below and ends in the exception, as does a 64-character text that does not
    // unscramble to a plain secret.
    if (stored.size() == 2 * static_cast<std::size_t>(CIdTokenRegister::kSecretLength))
        plain = Brix::Common::Library::XorScrambleBytes(stored, kHexForm);
    if (!IsPlainSecret(plain))
        throw std::runtime_error("The stored ID token secret is not readable.");
    return plain;
}

std::string UuidText(const std::array<std::uint8_t, 16>& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // Hyphens go before bytes 4, 6, 8 and 10, giving groups of 8-4-4-4-12 digits and 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

void SetUtcTime(std::chrono::system_clock::time_point point,
                Brix::Common::DataDefinition::Common::UTCTime& time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(point);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    // std::tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 1 is February
    // 2024.
    time.set_year(fields.tm_year + 1900);
    time.set_month(fields.tm_mon + 1);
    time.set_day(fields.tm_mday);
    time.set_hour(fields.tm_hour);
    time.set_minute(fields.tm_min);
    time.set_second(fields.tm_sec);
}

}  // namespace

CIdTokenRegister::CIdTokenRegister(std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random,
                                   std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValue,
                                   std::shared_ptr<IIdTokenVerifier> verifier, Clock clock)
    : m_random(std::move(random)),
      m_keyValue(std::move(keyValue)),
      m_verifier(std::move(verifier)),
      m_clock(std::move(clock))
{
}

void CIdTokenRegister::IssueIdToken(const std::string& issuer, const std::string& audience,
                                    const std::string& nonce, const Auth::EntityClaims& claims,
                                    Auth::SignedToken& token)
{
    const std::string identifier = UuidText(m_random->GenerateUuid());

    Auth::SignedTokenHeader header;
    header.set_algorithm("RS256");
    header.set_type("JWT");
    const std::string headerText = ToBase64UrlText(header);
    *token.mutable_header() = header;

    // Checked before the subject is read from the device claims, which would be empty for another
    // type. The header is already in the token here, so a caller that catches this holds a partly
    // filled one.
    if (claims.type() != Auth::DEVICE)
        throw std::runtime_error("Unsupported entity type.");

    Auth::IDToken payload;
    payload.set_identifier(identifier);
    payload.set_issuer(issuer);
    payload.set_subject(claims.device_entity_claims().uuid().uuid());
    payload.set_audience(audience);
    payload.set_nonce(nonce);
    *payload.mutable_claims() = claims;
    SetUtcTime(m_clock(), *payload.mutable_issued_at());
    // With a lifetime of 1 this adds 24 hours: issued 2024-02-28 10:00:00, expires 2024-02-29
    // 10:00:00.
    SetUtcTime(m_clock() + std::chrono::hours(24) * m_lifetimeDays, *payload.mutable_expiration_time());
    const std::string payloadText = ToBase64UrlText(payload);
    *token.mutable_payload() = payload;

    // Both texts were made from the same objects copied into the token. Changing header or payload
    // after its text is made would part the token from its signature.
    token.set_signature(m_verifier->ComputeSignature(headerText + "." + payloadText, GetTokenSecret()));
}

std::string CIdTokenRegister::GetTokenSecret()
{
    // Held across the table read and write, so two threads that find no secret cannot each
    // generate one.
    const std::lock_guard lock(m_secretLock);
    if (!m_secret.empty())
        return m_secret;
    const std::string stored = m_keyValue->GetValue(kSecretKey);
    std::string secret = ReadStoredSecret(stored);
    if (secret.empty())
        secret = m_random->GenerateAlphanumericPassword(kSecretLength);
    // A new secret and one found in the clear are both written in the
    // scrambled form; the cache is set only once the table holds it.
    if (stored.empty() || IsPlainSecret(stored))
        m_keyValue->SetValue(kSecretKey, Brix::Common::Library::XorScrambleString(secret, kHexForm));
    // Not reached if reading or writing the table throws: the cache stays empty and the next call
    // tries again.
    m_secret = secret;
    return m_secret;
}

}  // namespace Brix::Authentication::Server
