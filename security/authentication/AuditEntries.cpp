/*
 * Builds the detail texts of device audit entries and carries the entries to the authentication
 * module. Each text is opened with the change's number and the computer's name, may take further
 * arguments, and is then closed. A caller creates the log, adds its entry, attempts the change and
 * reports success last.
 */
#include "security/authentication/AuditEntries.h"

#include <sstream>

#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/module/AuditDetailText.h"

namespace Brix::Authentication::Server
{

namespace
{

// Without an install configuration the source is an empty text, and the entry is still written.
std::string ProductInstanceId(const Brix::Authentication::Common::IAuthenticationModule& module)
{
    const auto installConfiguration = module.GetInstallConfigurationResource();
    return installConfiguration ? installConfiguration->GetProductInstanceID() : std::string();
}

// "ICU(<change>;<escaped name>" without the closing parenthesis.
std::ostringstream OpenDetail(std::uint64_t change, const std::string& name)
{
    std::ostringstream detail;
    Brix::Common::Module::BeginIcuText(detail, static_cast<std::int64_t>(change));
    Brix::Common::Module::AppendIcuText(detail, name);
    return detail;
}

}  // namespace

std::string MasterSettingsAuditDetail(bool isMaster, const std::string& computerName)
{
    return Brix::Common::Module::FinishIcuText(
        OpenDetail(isMaster ? DeviceAudit::MasterImageSet : DeviceAudit::MasterImageRemoved, computerName));
}

std::string HardwareReliabilityAuditDetail(const std::string& computerName)
{
    return Brix::Common::Module::FinishIcuText(OpenDetail(DeviceAudit::HardwareReliabilitySet, computerName));
}

std::string CloningAnswerAuditDetail(const std::string& deviceName, std::uint64_t answerResourceId)
{
    auto detail = OpenDetail(DeviceAudit::CloningAnswerStored, deviceName);
    // Must come before the text is closed. A device PC1 and answer 42 give
    // "ICU(4294979858;PC1;#42)".
    detail << ";#" << answerResourceId;
    return Brix::Common::Module::FinishIcuText(detail);
}

void AddDeviceAuditEntry(Brix::Common::Module::IAuditLog& audit, const std::string& targetUuid,
                         const std::string& detail)
{
    audit.AddLog(DeviceAudit::Domain, targetUuid, DeviceAudit::Action, detail);
}

// The user is the one current when the log is created, so create it while the administrator's
// context is set.
CDeviceAuditLog::CDeviceAuditLog(Brix::Authentication::Common::IAuthenticationModule& module)
    : m_sender(module),
      m_log(m_sender, ProductInstanceId(module), Brix::Common::Security::CUserContext::GetCurrent())
{
}

void CDeviceAuditLog::Add(const std::string& targetUuid, const std::string& detail)
{
    AddDeviceAuditEntry(m_log, targetUuid, detail);
}

// If an exception skips this call, the entry goes out with the initial result, failure.
void CDeviceAuditLog::SetSucceeded()
{
    m_log.SetResult(Brix::Common::Module::AuditSuccess);
}

// The entry carries its user among its symbols; the module posts it under the
// calling thread's context.
void CDeviceAuditLog::CSender::SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message,
                                           const Brix::Common::Security::CUserContextPtr&)
{
    m_module.SendMessage(message);
}

}  // namespace Brix::Authentication::Server
