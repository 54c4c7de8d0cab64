/*
 * Turns the outcomes of device enrolment into messages posted through the authentication module.
 * The event-log publishers share one path: device names are fetched from the provider, NewEvent
 * starts the record with the common symbols, the publisher adds its own, and Send posts it.
 * PublishNewComputerDetected builds a different kind of message and posts it itself. On both paths
 * a std::runtime_error from posting ends as a logged warning, while a failure in looking up names
 * or building the message reaches the caller.
 */
#include "security/authentication/EventPublisher.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "Services/Authentication/fingerprint.pb.h"
#include "database/logs/LogTypeColumns.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"

#include <spdlog/spdlog.h>

namespace Brix::Authentication::Server
{

namespace Columns = Brix::Common::Logs::LogTypeColumns;
using Brix::Common::Message::Logs::CEventLogReceived;

namespace
{

constexpr std::int64_t kSeverityInformation = 1;

// Called from inside catch blocks, so an exception escaping from here would replace the posting
// failure being handled and reach the enrolment. The fallback logger is a local static: it is
// built the first time it is needed and shared afterwards.
std::shared_ptr<spdlog::logger> Logger()
{
    namespace TraceLog = Brix::Common::TraceLog;
    try
    {
        return TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::Authentication);
    }
    catch (const std::exception&)
    {
        // Logging not set up (tools) or shut down already: the line goes
        // nowhere, the enrolment goes on.
        static const auto nullLogger = TraceLog::CreateNullLogger();
        return nullLogger;
    }
}

// A device missing from the map gives an empty string, so the record still goes out with the
// identifier and a blank name.
std::string NameIn(const std::map<std::string, std::string>& names, const std::string& uuid)
{
    const auto found = names.find(uuid);
    return found == names.end() ? std::string() : found->second;
}

}  // namespace

CEventPublisher::CEventPublisher(std::string productInstanceId,
                                 std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module,
                                 std::shared_ptr<IDeviceInfoProvider> deviceInfoProvider)
    : m_productInstanceId(std::move(productInstanceId)),
      m_module(std::move(module)),
      m_deviceInfoProvider(std::move(deviceInfoProvider))
{
}

void CEventPublisher::PublishNewComputerEnrolled(const std::string& deviceUuid,
                                                 const std::string& hardwareUuid, bool isHardwareReliable)
{
    namespace Event = Columns::NEWCOMPUTERENROLLED_EVENT;
    // Looked up before the record is begun: if the provider throws, nothing has been built or
    // posted.
    const std::string name = DeviceName(deviceUuid);
    // The symbol numbers come from the namespace that the local alias Event stands for. Each
    // publisher sets the alias to its own event, so a block copied to another publisher compiles
    // against that event's numbers.
    const auto event = NewEvent(Event::MessageType, Event::SourceUuid, Event::Occurred, Event::Severity);
    auto& symbols = *event->GetSymbolContainer();
    symbols.AddUuid(Event::ComputerUuid, deviceUuid);
    symbols.AddString(Event::ComputerName, name);
    symbols.AddUuid(Event::HardwareUuid, hardwareUuid);
    symbols.AddBool(Event::IsHardwareReliable, isHardwareReliable);
    Send(event);
}

void CEventPublisher::PublishComputerIdentityRecovered(const std::string& sourceDeviceUuid,
                                                       const std::string& /*sourceHardwareUuid*/,
                                                       const std::string& targetDeviceUuid,
                                                       const std::string& /*targetHardwareUuid*/,
                                                       bool isSourceMaster)
{
    namespace Event = Columns::COMPUTERIDENTITYRECOVERED_EVENT;
    std::map<std::string, std::string> names;
    // One call asks for both names. The map may come back without either of them, which NameIn
    // allows for.
    m_deviceInfoProvider->GetDeviceNames({sourceDeviceUuid, targetDeviceUuid}, names);
    const auto event = NewEvent(Event::MessageType, Event::SourceUuid, Event::Occurred, Event::Severity);
    auto& symbols = *event->GetSymbolContainer();
    symbols.AddUuid(Event::SourceComputerUuid, sourceDeviceUuid);
    symbols.AddString(Event::SourceComputerName, NameIn(names, sourceDeviceUuid));
    symbols.AddUuid(Event::TargetComputerUuid, targetDeviceUuid);
    symbols.AddString(Event::TargetComputerName, NameIn(names, targetDeviceUuid));
    symbols.AddBool(Event::IsSourceMaster, isSourceMaster);
    Send(event);
}

void CEventPublisher::PublishCloningTicketCreated(
    const std::string& ticketUuid, const std::string& deviceUuid, const std::string& /*hardwareUuid*/,
    const Brix::Common::Services::Authentication::DeviceFingerprint& fingerprint)
{
    namespace Event = Columns::COMPUTERCLONINGTICKETCREATED_EVENT;
    const std::string name = DeviceName(deviceUuid);
    const auto event = NewEvent(Event::MessageType, Event::SourceUuid, Event::Occurred, Event::Severity);
    auto& symbols = *event->GetSymbolContainer();
    symbols.AddUuid(Event::TicketUuid, ticketUuid);
    symbols.AddUuid(Event::SourceComputerUuid, deviceUuid);
    symbols.AddString(Event::SourceComputerName, name);
    // The target has no device identifier among the arguments, so its name comes from the
    // fingerprint and not from the provider.
    symbols.AddString(Event::TargetComputerName, fingerprint.fqdn());
    Send(event);
}

void CEventPublisher::PublishNewComputerDetected(const std::string& deviceUuid, const std::string& fqdn,
                                                 const std::string& computerName,
                                                 const std::string& initialStaticGroupToken)
{
    auto message = std::make_shared<Brix::Common::Message::StaticGroups::CNewComputerDetected>();
    message->GetComputerUuid().set_uuid(deviceUuid);
    message->SetComputerName(computerName);
    // An empty token or fqdn is not written at all, which leaves that field of the message at its
    // default. With computerName "PC1" and fqdn "pc1.example.org" the message carries both, the
    // second as the preferred name; with an empty fqdn it carries only "PC1".
    if (!initialStaticGroupToken.empty())
    {
        message->SetInitialStaticGroupToken(initialStaticGroupToken);
    }
    if (!fqdn.empty())
    {
        message->SetPreferredComputerName(fqdn);
    }
    message->SetReadOnly();
    try
    {
        m_module->SendMessage(message);
    }
    catch (const std::runtime_error& e)
    {
        // The enrolment has answered the agent already; a computer that the
        // static groups do not create now is met again at its next enrolment.
        Logger()->warn("NewComputerDetected for {} was not posted: {}", deviceUuid, e.what());
    }
}

std::shared_ptr<CEventLogReceived> CEventPublisher::NewEvent(std::int32_t logMessageNumber,
                                                             std::int32_t sourceUuidSymbol,
                                                             std::int32_t occurredSymbol,
                                                             std::int32_t severitySymbol) const
{
    auto event = std::make_shared<CEventLogReceived>(logMessageNumber);
    auto& symbols = *event->GetSymbolContainer();
    // The module is asked again for each record, and its identifier wins. The one given to the
    // constructor is used only while the module returns no configuration.
    const auto installConfiguration = m_module->GetInstallConfigurationResource();
    symbols.AddUuid(sourceUuidSymbol, installConfiguration ? installConfiguration->GetProductInstanceID()
                                                           : m_productInstanceId);
    symbols.AddCurrentTime(occurredSymbol);
    symbols.AddInt64(severitySymbol, kSeverityInformation);
    return event;
}

std::string CEventPublisher::DeviceName(const std::string& deviceUuid) const
{
    // Starts empty, so a lookup that writes nothing yields a blank name and the record is still
    // sent.
    std::string name;
    m_deviceInfoProvider->GetDeviceName(deviceUuid, name);
    return name;
}

void CEventPublisher::Send(const std::shared_ptr<CEventLogReceived>& event) const
{
    // Marked read-only before it is handed over, so a publisher must have added its last symbol by
    // the time it calls Send.
    event->SetReadOnly();
    try
    {
        m_module->SendMessage(event);
    }
    catch (const std::runtime_error& e)
    {
        // The enrolment the record reports is stored already; a server
        // without a log intake loses the record, not the enrolment.
        Logger()->warn("Event record of type {} was not posted: {}", event->GetSymbolType(), e.what());
    }
}

}  // namespace Brix::Authentication::Server
