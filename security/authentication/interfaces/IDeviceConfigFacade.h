#pragma once
// Administrators' decisions on enrolled computers: master-image marks,
// hardware detection reliability, answers to cloning tickets and their
// removal. Every list operation answers one result per computer or ticket,
// in request order, so one failing item never stops the others.
#include <memory>
#include <vector>

namespace Brix::Common::DataDefinition::Common
{
class BulkOperationResult;
}

namespace Brix::Common::Message::Authentication
{
class CSetComputerHardwareDetectionReliabilityRequest;
class CSetComputerMasterSettingsRequest;
class CStoreCloningAnswerRequest;
}  // namespace Brix::Common::Message::Authentication

namespace Brix::Authentication::Server
{

class IDeviceConfigFacade
{
public:
    using BulkResults = std::vector<Brix::Common::DataDefinition::Common::BulkOperationResult>;

    virtual ~IDeviceConfigFacade() = default;

    /// Marks the hardware of each computer unreliable (marking it reliable is
    /// refused per computer). Runs as the calling thread's user.
    virtual BulkResults SetComputerHardwareDetectionReliability(
        const std::shared_ptr<
            Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityRequest>&
            request) = 0;

    /// Marks each computer as master image with the request's settings, or
    /// clears the mark. Throws, ending the request, when the mark is to be
    /// set and the request carries no settings.
    virtual BulkResults SetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsRequest>&
            request) = 0;

    /// Applies the request's answer to each of its cloning tickets. Throws,
    /// ending the request, when the answer is not a known answer.
    virtual BulkResults StoreCloningAnswer(
        const std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerRequest>&
            request) = 0;

    /// Answers, in batches, the unanswered tickets older than `days` days.
    /// Failures are logged; gives up after three batches with failures.
    virtual void AutoAnswerCloningTickets(int days, int answer) = 0;

    /// Removes each ticket of the request; only its ticket list is read.
    virtual BulkResults RemoveCloningTickets(
        const std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerRequest>&
            request) = 0;

    /// Removes, in batches, every ticket older than `days` days, answered or
    /// not. Failures are logged; gives up after three batches with failures.
    virtual void AutoCleanUpCloningTickets(int days) = 0;
};

}  // namespace Brix::Authentication::Server
