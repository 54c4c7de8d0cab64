#pragma once
// The two-factor client's settings: the API credentials its caller hands in,
// the fixed tunables and the user storage. Only the token name changes after
// construction. The caller keeps it alive while any UserManager or User made
// from it exists.
#include <cstdint>
#include <string>

namespace zelkorsdk
{
class IUserStorage;

class Settings
{
public:
    static constexpr const char* kInstallUrlPlaceholder = "__ZELKOR_APP_INSTALL_URL__";

    /// Throws std::invalid_argument without a storage and
    /// zelkorsdk_exception_invalid_api_credentials for an empty key or secret.
    Settings(IUserStorage* storage, std::string apiKey, std::string sharedSecret);

    void SetTokenName(std::string name) { m_tokenName = std::move(name); }

    const std::string& ApiKey() const { return m_apiKey; }
    const std::string& SharedSecret() const { return m_sharedSecret; }
    int32_t MaxConsecutiveFailures() const { return m_maxConsecutiveFailures; }
    const std::string& SmsInstallMessage() const { return m_smsInstallMessage; }
    int32_t OtpLength() const { return m_otpLength; }
    int32_t LookAheadWindow() const { return m_lookAheadWindow; }
    const std::string& TokenName() const { return m_tokenName; }
    bool PinRequired() const { return m_pinRequired; }
    IUserStorage& Storage() const { return *m_storage; }

private:
    std::string m_apiKey;
    std::string m_sharedSecret;
    int32_t m_maxConsecutiveFailures = 10;
    std::string m_smsInstallMessage;
    int32_t m_otpLength = 6;
    int32_t m_lookAheadWindow = 25;
    std::string m_tokenName = "SDK Token";
    bool m_pinRequired = false;
    IUserStorage* m_storage;
};
}  // namespace zelkorsdk
