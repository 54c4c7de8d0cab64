#pragma once
// Carries out the administrators' decisions on enrolled computers through
// the device storage, one item at a time: each computer or ticket gets its
// own result, each change of a computer its own audit entry, and computers
// that the storage names during a change have their session tokens dropped.
// Holds no state of its own, so several message threads may use it at once.
#include <boost/optional.hpp>

#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Authentication/cloning_ticket_answer_proto.pb.h"
#include "DataDefinition/Authentication/computer_master_settings_proto.pb.h"
#include "DataDefinition/Authentication/hardware_detection_reliability_proto.pb.h"
#include "DataDefinition/Common/bulk_operation_result_proto.pb.h"
#include "security/authentication/interfaces/IDeviceConfigFacade.h"

namespace Brix::Common::Database
{
class IDeviceStorage;
}

namespace Brix::Authentication::Common
{
class IAuthenticationModule;
}

namespace Brix::Authentication::Server
{

class IDeviceInfoProvider;

class CDeviceConfigFacade : public IDeviceConfigFacade
{
public:
    using BulkOperationResult = Brix::Common::DataDefinition::Common::BulkOperationResult;
    using CloningTicketAnswer = Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
    using ComputerMasterSettings = Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;
    using HardwareDetectionReliability =
        Brix::Common::DataDefinition::Authentication::HardwareDetectionReliability;

    /// Text resource identifiers of a failed item's error label.
    static constexpr std::uint64_t kFailedText = 0x100000900;
    static constexpr std::uint64_t kMasterSettingsDeniedText = 0x100003203;
    static constexpr std::uint64_t kCloningAnswerDeniedText = 0x100003302;
    static constexpr std::uint64_t kHardwareReliabilityDeniedText = 0x100003402;

    /// How many tickets one round of the automatic handling takes, and after
    /// how many rounds with failures it gives up.
    static constexpr std::int32_t kTicketBatchSize = 100;
    static constexpr int kAllowedFailingBatches = 3;

    /// `module` posts the session-token messages and sends the audit entries.
    CDeviceConfigFacade(std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module,
                        std::shared_ptr<Brix::Common::Database::IDeviceStorage> deviceStorage,
                        std::shared_ptr<IDeviceInfoProvider> deviceInfoProvider);
    ~CDeviceConfigFacade() override;

    BulkResults SetComputerHardwareDetectionReliability(
        const std::shared_ptr<
            Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityRequest>& request)
        override;
    BulkResults SetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsRequest>&
            request) override;
    BulkResults StoreCloningAnswer(
        const std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerRequest>& request)
        override;
    void AutoAnswerCloningTickets(int days, int answer) override;
    BulkResults RemoveCloningTickets(
        const std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerRequest>& request)
        override;
    void AutoCleanUpCloningTickets(int days) override;

    // One item each, acting as `user` (a uuid text, empty for none).

    /// Only UNRELIABLE changes anything; RELIABLE is refused with kFailedText.
    BulkOperationResult SetComputerHardwareDetectionReliability(const std::string& user,
                                                                const std::string& computerUuid,
                                                                const std::string& computerName,
                                                                HardwareDetectionReliability reliability);
    /// Throws, instead of answering the item, when `isMaster` is set and
    /// `settings` are absent.
    BulkOperationResult SetComputerMasterSettings(const std::string& user, const std::string& computerUuid,
                                                  const std::string& computerName, bool isMaster,
                                                  const boost::optional<ComputerMasterSettings>& settings);
    /// Reading the ticket, the computer's name and the answer's identifier
    /// happens before the item is answered: their errors are thrown.
    BulkOperationResult HandleCloningAnswer(const std::string& user, const std::string& ticketUuid,
                                            CloningTicketAnswer answer,
                                            const ComputerMasterSettings& settings);
    BulkOperationResult RemoveCloningTicket(const std::string& ticketUuid);
    /// Posts one session-token removal per device, without waiting.
    void RemoveEntitySessionTokens(const std::vector<std::string>& deviceUuids);

private:
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> m_module;
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_deviceStorage;
    std::shared_ptr<IDeviceInfoProvider> m_deviceInfoProvider;
};

}  // namespace Brix::Authentication::Server
