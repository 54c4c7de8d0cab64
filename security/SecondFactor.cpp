/*
 * Keeps one creator for each of two kinds of second factor and makes factors with them from given
 * inputs. Prepare packs the inputs into a function for later use, which picks the creator by the
 * kind number it is called with.
 */
#include "security/SecondFactor.h"

#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace Brix::Security::Server
{

void CSecondFactorKinds::Install(SecondFactorKind kind, SecondFactorCreator creator)
{
    (kind == SecondFactorKind::Totp ? m_totp : m_service) = std::move(creator);
}

const SecondFactorCreator& CSecondFactorKinds::CreatorOf(std::int32_t storedKind) const
{
    // Every number other than Totp's falls to m_service.
    return storedKind == static_cast<std::int32_t>(SecondFactorKind::Totp) ? m_totp : m_service;
}

std::shared_ptr<ISecondFactor> CSecondFactorKinds::Make(std::int32_t storedKind,
                                                        const SecondFactorInputs& inputs) const
{
    const SecondFactorCreator& creator = CreatorOf(storedKind);
    if (!creator)
        throw std::runtime_error(fmt::format("No second factor of kind {} available", storedKind));
    std::shared_ptr<ISecondFactor> made = creator(inputs);
    made->Otp = inputs.otp;
    made->RequestProvisionSms = inputs.requestProvisionSms;
    made->MobilePhoneNumber = inputs.mobilePhoneNumber;
    return made;
}

Brix::Common::Database::ISecurityManagementMapper::TwoFactorPrepare CSecondFactorKinds::Prepare(
    SecondFactorInputs inputs) const
{
    // The function holds a bare this, so the CSecondFactorKinds object must outlive it; the inputs
    // are its own.
    return [this, inputs = std::move(inputs)](
               Brix::Common::Database::ISecurityManagementMapper::TwoFactorHolder& holder, std::int32_t kind)
    {
        // Tested first because Make throws without a creator; here the holder is emptied instead.
        if (CreatorOf(kind))
            holder = Make(kind, inputs);
        else
            holder.reset();
    };
}

}  // namespace Brix::Security::Server
