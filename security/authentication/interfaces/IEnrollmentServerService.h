#pragma once
// The console's operations on enrolled computers: cloning answers, master
// settings, hardware detection reliability and the reset of authentication.
// List-valued operations answer one result per item, in request order.
#include <cstdint>
#include <memory>
#include <vector>

#include "security/authentication/interfaces/IAuthenticationService.h"

namespace Brix::Common::Message::Authentication
{
class CGetComputerMasterSettingsRequest;
class CResetAuthenticationRequest;
class CResetAuthenticationResponse;
class CSetComputerHardwareDetectionReliabilityRequest;
class CSetComputerMasterSettingsRequest;
class CStoreCloningAnswerRequest;
}  // namespace Brix::Common::Message::Authentication

namespace Brix::Common::DataDefinition
{
namespace Common
{
class BulkOperationResult;
}
namespace Authentication
{
class ComputerMasterSettings;
}
}  // namespace Brix::Common::DataDefinition

namespace Brix::Authentication::Server
{

class IEnrollmentServerService : public virtual IAuthenticationService
{
public:
    using Results = std::vector<Brix::Common::DataDefinition::Common::BulkOperationResult>;

    ~IEnrollmentServerService() override = default;

    virtual Results StoreCloningAnswer(
        const std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerRequest>&
            request) = 0;
    /// Answers the unanswered cloning tickets older than `days` with `answer`.
    virtual void AutoAnswerCloningTickets(std::int32_t days, std::int32_t answer) = 0;
    /// Removes the cloning tickets older than `days`.
    virtual void AutoCleanUpCloningTickets(std::int32_t days) = 0;
    virtual Results SetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsRequest>&
            request) = 0;
    /// True, with `settings` filled, when the computer is enrolled; false
    /// leaves `settings` untouched.
    virtual bool GetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CGetComputerMasterSettingsRequest>&
            request,
        Brix::Common::DataDefinition::Authentication::ComputerMasterSettings& settings) = 0;
    virtual Results SetComputerHardwareDetectionReliability(
        const std::shared_ptr<
            Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityRequest>&
            request) = 0;
    /// Removes every stored hardware record; answers a new, empty response.
    virtual std::shared_ptr<Brix::Common::Message::Authentication::CResetAuthenticationResponse>
    ResetAuthentication(
        const std::shared_ptr<Brix::Common::Message::Authentication::CResetAuthenticationRequest>&
            request) = 0;
};

using IEnrollmentServerServicePtr = std::shared_ptr<IEnrollmentServerService>;

}  // namespace Brix::Authentication::Server
