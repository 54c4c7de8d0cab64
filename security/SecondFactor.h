#pragma once
// The second factor of a console log-in as the security module's handlers
// see it: the security store's two-factor object with the inputs a request
// hands to it and the outputs a log-in answer reads back, and the kinds the
// module can make.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "database/security/SecurityManagementMapper.h"

namespace Brix::Security::Server
{

/// Kinds of second factor, the values of the stored two-factor type.
enum class SecondFactorKind : std::int32_t
{
    Service = 1,
    Totp = 2,
};

/// One second factor, made for one request. The store fills the stored
/// members of the base (`login`, `phone`, `locked`, `appLink`, `state`)
/// before it calls an operation and copies them back afterwards; the
/// request's handler sets the inputs below before the store runs and reads
/// the outputs after it. `Authenticate` of the base sets `passed` only when
/// the factor succeeded and returns whether a stored member changed; it
/// throws a localized exception when the user is locked out; `Remove` drops
/// the enrolment.
class ISecondFactor : public Brix::Common::Database::ISecurityManagementMapper::ITwoFactorAuthentication
{
public:
    // Inputs, from the request.
    /// The one-time password the user typed; empty when none was given.
    std::string Otp;
    /// The user asks for the enrolment text message again (service kind).
    bool RequestProvisionSms = false;
    /// A phone number the user typed for enrolment (service kind).
    std::string MobilePhoneNumber;

    // Outputs, for the log-in answer.
    /// Set while the second factor is still outstanding.
    bool SecondFactorRequired = false;
    /// The pending enrolment link at the end of `Authenticate`.
    std::string ProvisionedMobileAppUrl;
    /// The phone number to show the user (service kind).
    std::string DisplayedPhoneNumber;
};

/// What a request hands to every second factor made for it.
struct SecondFactorInputs
{
    /// The user name the service kind puts into its application name: the
    /// name typed at log-in, the request's user, or empty.
    std::string userName;
    std::string otp;
    bool requestProvisionSms = false;
    std::string mobilePhoneNumber;
};

/// Makes a fresh second factor of one kind for a request's inputs; the
/// inputs are copied into it by the caller.
using SecondFactorCreator = std::function<std::shared_ptr<ISecondFactor>(const SecondFactorInputs& inputs)>;

/// The kinds the module can make: the TOTP kind for `SecondFactorKind::Totp`,
/// the service kind for every other stored value. Each kind's owner installs
/// its creator when the module is made; tests may install their own.
class CSecondFactorKinds
{
public:
    void Install(SecondFactorKind kind, SecondFactorCreator creator);

    /// A new object of the kind for a stored value, with the inputs copied
    /// into it. Throws std::runtime_error "No second factor of kind {}
    /// available" when that kind has no creator.
    std::shared_ptr<ISecondFactor> Make(std::int32_t storedKind, const SecondFactorInputs& inputs) const;

    /// The store's factory over `Make`: replaces the holder's object with a
    /// new one of the stored kind made for `inputs`, or empties the holder
    /// when that kind has no creator (the store refuses a user whose second
    /// factor is on and finds no object; users without one log in).
    Brix::Common::Database::ISecurityManagementMapper::TwoFactorPrepare Prepare(
        SecondFactorInputs inputs) const;

private:
    const SecondFactorCreator& CreatorOf(std::int32_t storedKind) const;

    SecondFactorCreator m_service;
    SecondFactorCreator m_totp;
};

/// The holder's object as the login reads it; null when it holds none or
/// an object of another family.
inline ISecondFactor* AsSecondFactor(
    const Brix::Common::Database::ISecurityManagementMapper::TwoFactorHolder& holder)
{
    return dynamic_cast<ISecondFactor*>(holder.get());
}

}  // namespace Brix::Security::Server
