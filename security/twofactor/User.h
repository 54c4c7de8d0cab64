#pragma once
// One user's two-factor record: the HOTP key, the moving counter, the lockout
// state and two timestamps. It lives in memory while an operation runs and is
// read from and written to the settings' user storage as a compact JSON
// document. The key is kept at rest in the server's stored-secret form.
#include <cstdint>
#include <string>

namespace zelkorsdk
{
class Settings;

class User
{
public:
    explicit User(const Settings* settings);

    /// Reads the record of `userId` from the storage. The storage's errors
    /// pass unchanged; a record that does not parse raises
    /// zelkorsdk_exception_json_string_format.
    void Load(const std::string& userId);
    /// Writes the record to the storage under UserId.
    void Save();

    /// Gives the record a new key, stores it and enrols it in the user's
    /// mobile application; the service's link text is returned.
    std::string ProvisionForApp();
    /// Sends the install message with `text` in place of its placeholder.
    void SendSms(const std::string& text);
    /// Withdraws the enrolment at the service; the key is cleared and stored
    /// only when the service agrees.
    bool Disable();
    void Unlock();
    bool IsLocked() const { return m_isLocked; }

    // The record's members.
    std::string Seed;  ///< the HOTP key as Base64 text
    std::string TypeId = "NONE";
    int32_t OtpLength = 0;
    uint64_t Counter = 0;
    std::string UserId;
    std::string MobileNumber;
    int64_t LastSuccess = 0;
    int64_t LastFailure = 0;
    int32_t ConsecutiveFailures = 0;

    void SetLocked(bool locked) { m_isLocked = locked; }
    const Settings& GetSettings() const { return *m_settings; }

private:
    bool m_isLocked = false;
    const Settings* m_settings;
};

/// Seconds since 1970-01-01 UTC by the system clock.
int64_t CurrentTime();
}  // namespace zelkorsdk
