// The record operations that talk to the two-factor service: enrolment in the
// mobile application, the install text message and deprovisioning.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "security/twofactor/ClientLog.h"
#include "security/twofactor/Exceptions.h"
#include "security/twofactor/ProvisioningService.h"
#include "security/twofactor/SeedCoding.h"
#include "security/twofactor/ServiceConnection.h"
#include "security/twofactor/Settings.h"
#include "security/twofactor/User.h"

namespace zelkorsdk
{
namespace
{
using internal::services::client_service_proxy;
using internal::services::provisioning_service_proxy;
using internal::services::sms_service_proxy;

// Counted in raw bytes; as Base64 text in Seed they take 28 characters. Must stay within the key
// limit that UserManager::Authenticate enforces.
constexpr size_t kKeyBytes = 20;

// Logs in to the service anew on each call. Only the id's text outlives the local proxy, and
// errors of the login pass to the caller.
std::string OpenSession(const Settings& settings)
{
    client_service_proxy client;
    client.open_session(settings.ApiKey(), settings.SharedSecret());
    return client.session_id();
}

// The token the mobile application is enrolled with: the counter as eight
// bytes, most significant first, and the key, in Base64 after a "!".
std::string AppTokenSeed(uint64_t counter, const std::string& key)
{
    std::string bytes(8, '\0');
    // The first byte takes the top eight bits (shift 56), the last the lowest (shift 0): a counter
    // of 258 ends in the bytes 1 and 2.
    for (size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(counter >> (8 * (7 - i)));
    return "!" + EncodeSeed(bytes + key);
}

// Takes the counter and password length from the user, so both must be set before the call; `key`
// is the raw key, not the Base64 text in Seed.
std::string AppTokenDocument(const User& user, const std::string& key)
{
    boost::property_tree::ptree token;
    token.put("AutoLength", std::to_string(user.OtpLength));
    token.put("NewToken", user.UserId);
    token.put("TokenName", user.GetSettings().TokenName());
    token.put("Type", "OATH");
    token.put("Version", "3");
    token.put("MinPINLength", user.GetSettings().PinRequired() ? "4" : "0");
    token.put("Seed", AppTokenSeed(user.Counter, key));
    std::ostringstream stream;
    boost::property_tree::write_json(stream, token, false);
    std::string text = stream.str();
    // write_json ends its output with a line break even in the compact form; the token is sent
    // without it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
}  // namespace

std::string User::ProvisionForApp()
{
    // The session comes first: if the login fails, the exception leaves before the record has
    // changed.
    provisioning_service_proxy provisioning(OpenSession(*m_settings));
    Counter = 0;
    OtpLength = m_settings->OtpLength();
    const std::string key = Brix::Common::Library::GenerateRandomBytes(kKeyBytes);
    Seed = EncodeSeed(key);
    const std::string document = AppTokenDocument(*this, key);
    // Stored before the service is called, so the application is not enrolled with a key the
    // storage lacks. If the call below fails, the new key and the zero counter stay in the record.
    Save();
    LogTrace("Provisioning mobile app for user " + UserId + " with mobile number " + MobileNumber + ".");
    internal::services::ProvisioningRequest request;
    request.__set_tokenData(document);
    request.__set_phoneNumber(MobileNumber);
    request.__set_email("");
    request.__set_name(UserId);
    internal::services::ProvisioningResult result;
    // Only errors of this exchange are turned into the provisioning exception; those of the login
    // and of Save above pass as they are.
    try
    {
        internal::services::ProvisioningServiceClient client(provisioning.protocol());
        provisioning.transport()->open();
        client.provisionForApp(result, provisioning.session_id(), request);
        provisioning.transport()->close();
    }
    catch (const std::exception& error)
    {
        LogError("Provisioning failed for user " + UserId + " with mobile number " + MobileNumber + ".");
        throw exceptions::zelkorsdk_exception_provisioning_communication(
            "Provision for application failed : " + internal::services::ServiceErrorText(error));
    }
    return result.resultText;
}

void User::SendSms(const std::string& text)
{
    const std::string sessionId = OpenSession(*m_settings);
    std::string message = m_settings->SmsInstallMessage();
    const std::string placeholder = Settings::kInstallUrlPlaceholder;
    // Only the first placeholder is replaced, and a message without one is sent unchanged.
    if (const size_t at = message.find(placeholder); at != std::string::npos)
        message.replace(at, placeholder.size(), text);
    sms_service_proxy sms(sessionId);
    LogTrace("Sending SMS to user " + UserId + ".");
    sms.send_sms(MobileNumber, message);
}

bool User::Disable()
{
    LogTrace("Disabling 2FA for user " + UserId + ": deprovisioning of app initiated.");
    provisioning_service_proxy provisioning(OpenSession(*m_settings));
    // The service knows the enrolment by phone number, so this must be the number given to
    // ProvisionForApp. An exception here leaves the record untouched, as a refusal does.
    const bool answer = provisioning.deprovision(MobileNumber);
    if (!answer)
    {
        LogTrace("2FA not disabled for user " + UserId + ": app deprovisioning failed.");
        return false;
    }
    LogTrace("2FA disabled for user " + UserId + ": app deprovisioned.");
    // The lock, the failure count and the timestamps are kept; only the credential is reset.
    Seed.clear();
    TypeId = "NONE";
    OtpLength = 0;
    Counter = 0;
    Save();
    return true;
}
}  // namespace zelkorsdk
