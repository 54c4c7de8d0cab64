/*
 * Turns bulk requests on computers and cloning tickets into one storage call per item and returns
 * the results in request order. For a change, the bulk method takes the acting user once, and the
 * one-item method adds an audit entry and runs the storage call through ApplyChange, which turns
 * exceptions into item errors. Ticket removal takes a shorter path, without user or audit entry.
 * The automatic methods fetch ticket uuids in batches and send them through the same bulk methods.
 * During some changes the storage calls back with device uuids, for which session-token removals
 * are posted.
 */
#include "security/authentication/DeviceConfigFacade.h"

#include <spdlog/spdlog.h>

#include <map>
#include <stdexcept>
#include <utility>

#include "database/security/CloningTicketAnswerSymbols.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuditEntries.h"
#include "security/authentication/interfaces/IAuthenticationModule.h"
#include "security/authentication/interfaces/IDeviceInfoProvider.h"

namespace Brix::Authentication::Server
{

namespace
{

using Brix::Authentication::Common::IAuthenticationModule;
using Brix::Common::DataDefinition::Common::Label;
using Brix::Common::DataDefinition::Common::Uuid;
using Brix::Common::Message::Authentication::CRemoveEntitySessionTokenMessage;
using Brix::Common::Message::Authentication::CStoreCloningAnswerRequest;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;
using Brix::Common::Security::CUserContext;
using BulkOperationResult = CDeviceConfigFacade::BulkOperationResult;
using BulkResults = CDeviceConfigFacade::BulkResults;

std::shared_ptr<spdlog::logger> Log()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
}

// The bulk methods call this once before their loop, so all items of a request are changed in the
// name of the same user.
std::string ActingUser()
{
    return CUserContext::GetCurrent()->GetUserUuid();
}

// The result starts without an error, and that state means success to its readers:
// HandleTicketBatches, for one, counts an item as failed when has_error() is true.
BulkOperationResult ItemResult(const std::string& uuid)
{
    BulkOperationResult result;
    result.mutable_uuid()->set_uuid(uuid);
    return result;
}

// The text identifiers need more than 32 bits: kFailedText, 0x100000900, is 4294969600. The
// label's field is signed 64-bit, and the cast keeps such values unchanged.
void SetError(BulkOperationResult& result, std::uint64_t textId)
{
    auto& error = *result.mutable_error();
    error.set_type(Label::STR_RES_ID);
    error.set_res_id(static_cast<std::int64_t>(textId));
}

// A refused access answers the operation's own text, a localised failure its
// own identifier, anything else the general failure.
std::uint64_t FailureText(const std::exception& error, std::uint64_t deniedText)
{
    // The refusal is tested first, so an exception that is both a refusal and localised answers
    // with the operation's own text. A refused master mark, for example, gives
    // kMasterSettingsDeniedText.
    if (dynamic_cast<const CSecurityException*>(&error) != nullptr)
    {
        return deniedText;
    }
    if (const auto* localized = dynamic_cast<const CLocalizedException*>(&error))
    {
        return localized->GetLocalizedTextId();
    }
    return CDeviceConfigFacade::kFailedText;
}

// Runs the change of one item, whose audit entry is already added: success
// when `change` returns true; a failure it throws becomes the item's error.
// With `runtimeErrorsOnly` any other exception ends the whole request.
template <class Change>
void ApplyChange(CDeviceAuditLog& audit, BulkOperationResult& result, std::uint64_t deniedText,
                 bool runtimeErrorsOnly, const Change& change)
{
    try
    {
        // When `change` returns false, the item gets neither a success mark in the audit log nor
        // an error in its result.
        if (change())
        {
            audit.SetSucceeded();
        }
    }
    catch (const std::exception& error)
    {
        if (runtimeErrorsOnly && dynamic_cast<const std::runtime_error*>(&error) == nullptr)
        {
            // A bare throw passes on the original exception with its full type. The audit entry
            // then stays without its success mark, and the caller gets no result for the item.
            throw;
        }
        Log()->error("{}", error.what());
        SetError(result, FailureText(error, deniedText));
    }
}

// The computers of a request with their names, in request order; a computer
// without a name gets the empty text.
std::vector<std::pair<std::string, std::string>> NamedComputers(IDeviceInfoProvider& provider,
                                                                const std::vector<Uuid>& computers)
{
    std::vector<std::string> uuids;
    uuids.reserve(computers.size());
    for (const auto& computer : computers)
    {
        uuids.push_back(computer.uuid());
    }
    std::map<std::string, std::string> names;
    // The names are fetched with a single call for the whole request instead of one call per
    // computer.
    provider.GetDeviceNames(uuids, names);
    std::vector<std::pair<std::string, std::string>> named;
    named.reserve(uuids.size());
    for (auto& uuid : uuids)
    {
        const auto found = names.find(uuid);
        // The lookup has to come before the uuid is moved out of the list. The name is copied, not
        // moved, so a computer listed twice gets its name both times.
        named.emplace_back(std::move(uuid), found == names.end() ? std::string() : found->second);
    }
    return named;
}

// Hands the tickets to `handle` in batches as they are fetched, logging the
// failed ones; stops after a short batch, or after the last batch with
// failures that it allows.
template <class Fetch, class Handle>
void HandleTicketBatches(const char* what, const Fetch& fetch, const Handle& handle)
{
    // Counts down over the whole run and is not reset by a batch without failures, so failing
    // batches need not be consecutive to end it.
    int failingBatchesLeft = CDeviceConfigFacade::kAllowedFailingBatches;
    for (;;)
    {
        // Each round asks the storage anew, without an offset or a list of tickets already tried.
        // A ticket that failed may therefore come back, and the limit on failing batches keeps
        // such tickets from holding the loop forever.
        auto batch = fetch();
        if (batch.empty())
        {
            return;
        }
        // The size is taken here because the batch is moved into the request below and must not be
        // read after that.
        const bool full = batch.size() == static_cast<std::size_t>(CDeviceConfigFacade::kTicketBatchSize);
        auto request = std::make_shared<CStoreCloningAnswerRequest>();
        request->SetTicketUuids(std::move(batch));
        bool failed = false;
        for (const auto& result : handle(request))
        {
            if (result.has_error())
            {
                failed = true;
                Log()->error("Failed {} of cloning ticket: {} with err: {}", what, result.uuid().uuid(),
                             result.error().ShortDebugString());
            }
        }
        // The counter drops just for a batch with failures, however many tickets failed in it.
        // From 3, the first failing batch compares 3 and leaves 2, the second compares 2 and
        // leaves 1, and the third compares 1 and ends the run.
        if (failed && failingBatchesLeft-- == 1)
        {
            return;
        }
        // A batch of 100 may have more behind it, while one of 99 was the last. When the tickets
        // end exactly at a full batch, the next fetch is empty and ends the loop above.
        if (!full)
        {
            return;
        }
    }
}

}  // namespace

// The module must not be null, since the one-item changes build their audit log on *m_module.
CDeviceConfigFacade::CDeviceConfigFacade(
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module,
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> deviceStorage,
    std::shared_ptr<IDeviceInfoProvider> deviceInfoProvider)
    : m_module(std::move(module)),
      m_deviceStorage(std::move(deviceStorage)),
      m_deviceInfoProvider(std::move(deviceInfoProvider))
{
}

CDeviceConfigFacade::~CDeviceConfigFacade() = default;

BulkResults CDeviceConfigFacade::SetComputerHardwareDetectionReliability(
    const std::shared_ptr<
        Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityRequest>& request)
{
    const auto& asked = *request;
    const auto user = ActingUser();
    BulkResults results;
    for (const auto& [uuid, name] : NamedComputers(*m_deviceInfoProvider, asked.GetComputerUuids()))
    {
        results.push_back(SetComputerHardwareDetectionReliability(user, uuid, name, asked.GetReliability()));
    }
    return results;
}

// The settings stay optional until an item needs them. Since all computers share them, a master
// mark without settings throws at the first computer, before any is marked, and an empty list
// returns an empty result without throwing.
BulkResults CDeviceConfigFacade::SetComputerMasterSettings(
    const std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsRequest>& request)
{
    const auto& asked = *request;
    const auto user = ActingUser();
    const auto settings = asked.GetMasterSettings();
    BulkResults results;
    for (const auto& [uuid, name] : NamedComputers(*m_deviceInfoProvider, asked.GetComputerUuids()))
    {
        results.push_back(SetComputerMasterSettings(user, uuid, name, asked.GetIsMaster(), settings));
    }
    return results;
}

// The same answer and master settings go to each ticket. If reading one ticket throws, the loop
// ends and the results gathered so far are not returned, although the earlier tickets were already
// handled.
BulkResults CDeviceConfigFacade::StoreCloningAnswer(
    const std::shared_ptr<CStoreCloningAnswerRequest>& request)
{
    const auto& asked = *request;
    const auto user = ActingUser();
    BulkResults results;
    for (const auto& ticket : asked.GetTicketUuids())
    {
        results.push_back(
            HandleCloningAnswer(user, ticket.uuid(), asked.GetAnswer(), asked.GetMasterSettings()));
    }
    return results;
}

// Takes the same request type as StoreCloningAnswer but reads just the ticket uuids; an answer or
// master settings in it have no effect.
BulkResults CDeviceConfigFacade::RemoveCloningTickets(
    const std::shared_ptr<CStoreCloningAnswerRequest>& request)
{
    const auto& asked = *request;
    BulkResults results;
    for (const auto& ticket : asked.GetTicketUuids())
    {
        results.push_back(RemoveCloningTicket(ticket.uuid()));
    }
    return results;
}

void CDeviceConfigFacade::AutoAnswerCloningTickets(int days, int answer)
{
    HandleTicketBatches(
        "auto-answer",
        [&] { return m_deviceStorage->GetAllUnansweredCloningTickets(days, kTicketBatchSize); },
        [&](const std::shared_ptr<CStoreCloningAnswerRequest>& request)
        {
            // The number is cast without a range check. One that has no symbol makes the lookup in
            // HandleCloningAnswer throw before the ticket is resolved, and that exception ends the
            // automatic run.
            request->SetAnswer(static_cast<CloningTicketAnswer>(answer));
            return StoreCloningAnswer(request);
        });
}

void CDeviceConfigFacade::AutoCleanUpCloningTickets(int days)
{
    // No answer is set, as the removal reads none. A ticket that cannot be removed comes back as
    // an item error, so the rest of its batch is still tried and the batch counts as failing.
    HandleTicketBatches(
        "auto-cleanup", [&] { return m_deviceStorage->GetAllCloningTickets(days, kTicketBatchSize); },
        [&](const std::shared_ptr<CStoreCloningAnswerRequest>& request)
        { return RemoveCloningTickets(request); });
}

BulkOperationResult CDeviceConfigFacade::SetComputerHardwareDetectionReliability(
    const std::string& user, const std::string& computerUuid, const std::string& computerName,
    HardwareDetectionReliability reliability)
{
    CDeviceAuditLog audit(*m_module);
    auto result = ItemResult(computerUuid);
    // The entry is added before the value is examined, so a refused or ineffective request is
    // recorded too, without a success mark.
    audit.Add(computerUuid, HardwareReliabilityAuditDetail(computerName));
    if (reliability == Brix::Common::DataDefinition::Authentication::RELIABLE)
    {
        // Hardware once marked unreliable is never trusted again.
        SetError(result, kFailedText);
        return result;
    }
    // A value that is neither of the two known ones changes nothing and returns without an error.
    if (reliability != Brix::Common::DataDefinition::Authentication::UNRELIABLE)
    {
        return result;
    }
    ApplyChange(
        audit, result, kHardwareReliabilityDeniedText, false,
        [&]
        {
            // The storage decides which devices lose their session tokens and names them through
            // the callback. When it returns false, the item ends without an error, and its audit
            // entry is not marked as succeeded.
            if (!m_deviceStorage->MarkDeviceHardwareAsUnreliable(
                    user, computerUuid,
                    [this](const std::vector<std::string>& devices) { RemoveEntitySessionTokens(devices); }))
            {
                return false;
            }
            Log()->info(
                "CDeviceConfigFacade::SetComputerHardwareDetectionReliability: Marking hardware was "
                "successful.");
            return true;
        });
    return result;
}

BulkOperationResult CDeviceConfigFacade::SetComputerMasterSettings(
    const std::string& user, const std::string& computerUuid, const std::string& computerName, bool isMaster,
    const boost::optional<ComputerMasterSettings>& settings)
{
    CDeviceAuditLog audit(*m_module);
    auto result = ItemResult(computerUuid);
    audit.Add(computerUuid, MasterSettingsAuditDetail(isMaster, computerName));
    // Only runtime errors are the item's: a master mark without settings is a
    // malformed request and ends it.
    ApplyChange(
        audit, result, kMasterSettingsDeniedText, true,
        [&]
        {
            if (isMaster)
            {
                // value() throws boost::bad_optional_access when the settings are absent. That is
                // a logic error, not a runtime error, so ApplyChange lets it through. The argument
                // is evaluated before the call, so the storage is not reached.
                m_deviceStorage->MarkDeviceAsMasterImage(user, computerUuid, settings.value());
            }
            else
            {
                m_deviceStorage->UnmarkDeviceAsMasterImage(user, computerUuid);
            }
            Log()->info(
                "CDeviceConfigFacade::SetComputerMasterSettings: Master settings updated successful.");
            return true;
        });
    return result;
}

BulkOperationResult CDeviceConfigFacade::HandleCloningAnswer(const std::string& user,
                                                             const std::string& ticketUuid,
                                                             CloningTicketAnswer answer,
                                                             const ComputerMasterSettings& settings)
{
    CDeviceAuditLog audit(*m_module);
    auto result = ItemResult(ticketUuid);

    Brix::Common::Services::Authentication::CloningValidation ticket;
    // The ticket is read first because the request holds just its uuid, while the audit entry
    // needs the device that the ticket names.
    m_deviceStorage->GetValidation(ticketUuid, ticket);
    const std::string& device = ticket.device_uuid().uuid();
    std::string deviceName;
    // A ticket without a device is still processed: the name lookup is skipped, and the audit
    // entry gets an empty identifier and name.
    if (!device.empty())
    {
        m_deviceInfoProvider->GetDeviceName(device, deviceName);
    }
    // at() throws for an answer without a symbol. This happens outside ApplyChange, so the error
    // ends the request before an entry is added or the ticket changed.
    const auto answerText = Brix::Common::Database::CloningTicketAnswerSymbols().left.at(answer);
    audit.Add(device, CloningAnswerAuditDetail(deviceName, answerText));

    ApplyChange(
        audit, result, kCloningAnswerDeniedText, false,
        [&]
        {
            m_deviceStorage->ResolveCloningValidationAnswer(user, ticketUuid, answer, settings,
                                                            [this](const std::vector<std::string>& devices)
                                                            { RemoveEntitySessionTokens(devices); });
            Log()->info("CDeviceConfigFacade::HandleCloningAnswer: Cloning answer was handled successful.");
            return true;
        });
    return result;
}

BulkOperationResult CDeviceConfigFacade::RemoveCloningTicket(const std::string& ticketUuid)
{
    auto result = ItemResult(ticketUuid);
    try
    {
        m_deviceStorage->RemoveValidation(ticketUuid);
    }
    catch (const std::exception& error)
    {
        Log()->error("{}", error.what());
        // Each standard exception gets the general text, even a refused access, since this
        // operation has no denial text of its own.
        SetError(result, kFailedText);
    }
    return result;
}

// Serves as the storage's callback during a change. An empty list posts nothing, and a uuid listed
// twice is posted twice.
void CDeviceConfigFacade::RemoveEntitySessionTokens(const std::vector<std::string>& deviceUuids)
{
    for (const auto& uuid : deviceUuids)
    {
        auto message = std::make_shared<CRemoveEntitySessionTokenMessage>();
        auto& entity = message->GetEntity();
        entity.set_type(Brix::Common::Services::Authentication::DEVICE);
        entity.mutable_uuid()->set_uuid(uuid);
        // The message is locked after its entity is filled and before it is handed over, so the
        // order of these steps matters. Each device gets a new message for the same reason.
        message->SetReadOnly();
        m_module->SendMessage(message);
    }
}

}  // namespace Brix::Authentication::Server
