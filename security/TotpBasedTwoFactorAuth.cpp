/*
 * Computes and checks counter-based passwords from a secret's raw characters. Time is divided into
 * 30-second steps, the step number becomes the counter, and an HMAC-SHA-1 over it is cut down to
 * six digits. Verification recomputes the passwords around the present moment and compares texts,
 * so the engine itself keeps no record of used passwords; HashOtp gives callers a key for that.
 * The provisioning URI carries the same secret in Base32, so an app that decodes it ends up with
 * the same HMAC key.
 */
#include "security/TotpBasedTwoFactorAuth.h"

#include <Poco/Base32Encoder.h>
#include <fmt/format.h>

#include <array>
#include <ctime>
#include <random>
#include <sstream>
#include <utility>

#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "pki/crypto/HmacSha1.h"
#include "pki/crypto/Sha256.h"

namespace Brix::Security::Server
{

namespace
{

// The array also holds a terminating null, which is why GenerateSecret takes the remainder by its
// size minus one, 62.
constexpr char kSecretAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSecretLength = 32;
constexpr std::uint32_t kOtpModulus = 1000000;
// A password of a neighbouring step is accepted this many seconds into or
// before the end of a step.
constexpr std::int64_t kDriftSeconds = 10;

// Integer division rounds down: seconds 30 to 59 give step 1, and second 60 starts step 2.
std::uint64_t Step(std::int64_t seconds)
{
    return static_cast<std::uint64_t>(seconds) / CTotpBasedTwoFactorAuth::kStepSeconds;
}

// Tests explicit ASCII ranges, so the result does not depend on the locale.
bool IsUnreserved(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c)
    {
        case '!':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '_':
        case '~':
            return true;
        default:
            return false;
    }
}

std::string EncodeBase32(const std::string& bytes)
{
    std::ostringstream out;
    {
        Poco::Base32Encoder encoder(out, false);
        encoder << bytes;
        // Closing writes out the last incomplete group of bits; without it the end of the secret
        // would be lost. A 32-character secret has 256 bits and gives 52 Base32 characters.
        encoder.close();
    }
    return out.str();
}

}  // namespace

std::int64_t CTotpBasedTwoFactorAuth::CDefaultTimeProvider::Now() const
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

CTotpBasedTwoFactorAuth::CTotpBasedTwoFactorAuth(const std::string& secret)
    : m_secret(secret), m_timeProvider(std::make_shared<CDefaultTimeProvider>())
{
}

void CTotpBasedTwoFactorAuth::SetTimeProvider(std::shared_ptr<const ITimeProvider> timeProvider)
{
    // Together with the constructor this keeps the time source non-null, so VerifyOtp can use it
    // unchecked.
    m_timeProvider = timeProvider ? std::move(timeProvider) : std::make_shared<CDefaultTimeProvider>();
}

std::string CTotpBasedTwoFactorAuth::GenerateSecret()
{
    std::random_device device("default");
    std::string secret;
    secret.reserve(kSecretLength);
    for (std::size_t i = 0; i < kSecretLength; ++i)
        secret.push_back(kSecretAlphabet[device() % (sizeof(kSecretAlphabet) - 1)]);
    return secret;
}

std::string CTotpBasedTwoFactorAuth::GenerateOtp(std::uint64_t counter) const
{
    std::array<std::uint8_t, 8> message{};
    // Fills the message from its end, giving big-endian order: counter 1 becomes seven zero bytes
    // followed by 1.
    for (std::size_t i = 0; i < message.size(); ++i)
        message[message.size() - 1 - i] = static_cast<std::uint8_t>(counter >> (8 * i));
    std::array<std::uint8_t, 20> digest{};
    Brix::Pki::HmacSha1(m_secret.data(), m_secret.size(), message.data(), message.size(), digest.data(),
                        digest.size());
    // The low four bits of the last byte choose where to read, from 0 to 15, so the four bytes end
    // at index 18 at the latest, within the 20-byte digest. Masking the first byte with 0x7F keeps
    // the number to 31 bits.
    const std::size_t offset = digest.back() & 0x0F;
    const std::uint32_t number = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                                 (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                                 static_cast<std::uint32_t>(digest[offset + 3]);
    // The remainder is padded to six digits: 7000042 gives 42 and then 000042.
    return fmt::format("{:06}", number % kOtpModulus);
}

bool CTotpBasedTwoFactorAuth::VerifyOtp(const std::string& otp) const
{
    using Brix::Common::Library::ConstantTimeEquals;
    // The clock is read once, so the three candidates belong to the same moment.
    const std::int64_t now = m_timeProvider->Now();
    // All three candidates are compared, so the time taken does not tell
    // which step matched.
    const bool current = ConstantTimeEquals(otp, GenerateOtp(Step(now)));
    // At second 65 the current step is 2 and 55 falls in step 1, so the previous password passes
    // too. At 75 both shifted times stay in step 2 and only the current one does.
    const bool previous = ConstantTimeEquals(otp, GenerateOtp(Step(now - kDriftSeconds)));
    const bool next = ConstantTimeEquals(otp, GenerateOtp(Step(now + kDriftSeconds)));
    return current || previous || next;
}

std::string CTotpBasedTwoFactorAuth::GetProvisioningUri(const std::string& issuer,
                                                        const std::string& account) const
{
    // The label is joined before encoding, so its colon appears as %3A.
    return fmt::format("otpauth://totp/{}?secret={}&issuer={}&algorithm=SHA1&period={}",
                       UrlEncode(issuer + ":" + account), EncodeBase32(m_secret), UrlEncode(issuer),
                       kStepSeconds);
}

std::string CTotpBasedTwoFactorAuth::UrlEncode(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char character : text)
    {
        // Bytes above 127 may be negative as char, which would make the shift below yield a
        // negative index into kHex.
        const auto c = static_cast<unsigned char>(character);
        if (IsUnreserved(c))
        {
            encoded.push_back(character);
            continue;
        }
        // A space, byte 0x20, becomes %20.
        encoded.push_back('%');
        encoded.push_back(kHex[c >> 4]);
        encoded.push_back(kHex[c & 0x0F]);
    }
    return encoded;
}

std::string CTotpBasedTwoFactorAuth::HashOtp(const std::string& otp)
{
    // Sized in advance because the hash is written straight into the string's buffer.
    std::string digest(32, '\0');
    Brix::Pki::Sha256(otp.data(), otp.size(), reinterpret_cast<std::uint8_t*>(digest.data()), digest.size());
    return Brix::Common::Library::EncodeBase64(digest);
}

}  // namespace Brix::Security::Server
