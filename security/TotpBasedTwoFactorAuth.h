#pragma once
// Time-based one-time passwords (TOTP over HOTP with HMAC-SHA-1, six digits,
// 30-second steps) on a shared secret, and the provisioning URI that
// authenticator apps read.
#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Security::Server
{

/// The TOTP engine over one secret. The secret's characters themselves are
/// the HMAC key; they are never decoded. Used by one request on one thread.
class CTotpBasedTwoFactorAuth
{
public:
    /// Where the engine takes the current time from when it checks a
    /// password.
    class ITimeProvider
    {
    public:
        virtual ~ITimeProvider() = default;
        /// Whole seconds since 1970-01-01 UTC.
        virtual std::int64_t Now() const = 0;
    };

    /// The system clock.
    class CDefaultTimeProvider : public ITimeProvider
    {
    public:
        std::int64_t Now() const override;
    };

    /// Keeps a reference to `secret`, which must outlive the engine, and
    /// reads the system clock.
    explicit CTotpBasedTwoFactorAuth(const std::string& secret);

    /// Replaces the time source; a null one restores the system clock.
    void SetTimeProvider(std::shared_ptr<const ITimeProvider> timeProvider);

    /// A new secret of 32 ASCII letters and digits from the system's
    /// non-deterministic random device.
    static std::string GenerateSecret();

    /// The six-digit HOTP password of `counter`, with leading zeros.
    std::string GenerateOtp(std::uint64_t counter) const;

    /// Whether `otp` is the password of the current 30-second step, of the
    /// previous one during a step's first 10 seconds or of the next one
    /// during its last 10 seconds. The text is compared as given.
    bool VerifyOtp(const std::string& otp) const;

    /// The otpauth URI of the secret (Base32 without padding) for the label
    /// "issuer:account".
    std::string GetProvisioningUri(const std::string& issuer, const std::string& account) const;

    /// Percent-encodes every byte but letters, digits and !'()*-._~.
    static std::string UrlEncode(const std::string& text);

    /// The replay key of a password: the Base64 text (44 characters) of the
    /// SHA-256 digest of its characters.
    static std::string HashOtp(const std::string& otp);

    /// Seconds of one step of the TOTP counter.
    static constexpr std::uint64_t kStepSeconds = 30;

private:
    const std::string& m_secret;
    std::shared_ptr<const ITimeProvider> m_timeProvider;
};

}  // namespace Brix::Security::Server
