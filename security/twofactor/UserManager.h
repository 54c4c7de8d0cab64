#pragma once
// The two-factor client's entry point: checks of one-time passwords with
// lockout, and the creation and loading of user records. Every operation
// loads a fresh copy of the record; the caller runs the operations of one
// user one at a time.
#include <string>

#include "security/twofactor/User.h"

namespace zelkorsdk
{
class UserManager
{
public:
    /// Throws std::invalid_argument without settings.
    explicit UserManager(const Settings* settings);

    /// 1 when a one-time password must be asked for, 0 when the user has no
    /// credential; a locked user raises zelkorsdk_exception_user_locked.
    int PreAuthenticate(const std::string& userId);
    /// Whether `password` is one of the next look-ahead window's passwords;
    /// counts failures, locks after the maximum and saves the record.
    bool Authenticate(const std::string& userId, const std::string& password);
    /// A fresh record with the phone number, saved at once.
    User CreateUser(const std::string& userId, const std::string& mobileNumber);
    User GetUser(const std::string& userId);

private:
    const Settings* m_settings;
};
}  // namespace zelkorsdk
