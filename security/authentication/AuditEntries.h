#pragma once
// The audit entries of the administrator's changes to enrolled computers:
// master settings, hardware detection reliability and answers to cloning
// tickets. All three share one domain and one action; the detail names the
// change and the computer in the translatable form "ICU(<change>;<name>...)"
// (kernel/module/AuditDetailText.h), an unknown name as the empty text.
#include <cstdint>
#include <string>

#include "kernel/module/AuditLog.h"
#include "security/authentication/interfaces/IAuthenticationModule.h"

namespace Brix::Authentication::Server
{

namespace DeviceAudit
{
using TextId = Brix::Common::Module::IAuditLog::TextId;

constexpr TextId Domain = 0x0710000000000452;
constexpr TextId Action = 0x0710000000000449;

// The change named in the detail.
constexpr std::uint64_t MasterImageSet = 4294979849;
constexpr std::uint64_t MasterImageRemoved = 4294979856;
constexpr std::uint64_t HardwareReliabilitySet = 4294979857;
constexpr std::uint64_t CloningAnswerStored = 4294979858;
}  // namespace DeviceAudit

/// "ICU(<set or removed>;<name>)".
std::string MasterSettingsAuditDetail(bool isMaster, const std::string& computerName);
/// "ICU(<reliability set>;<name>)".
std::string HardwareReliabilityAuditDetail(const std::string& computerName);
/// "ICU(<answer stored>;<name>;#<answer's resource identifier>)".
std::string CloningAnswerAuditDetail(const std::string& deviceName, std::uint64_t answerResourceId);

/// Adds the entry of one change of `targetUuid` with `detail` to `audit`;
/// call it before the change is attempted so a failed change is audited too.
void AddDeviceAuditEntry(Brix::Common::Module::IAuditLog& audit, const std::string& targetUuid,
                         const std::string& detail);

/// The audit log of one administrator change, sent through the
/// authentication module: source is the server's product instance identifier,
/// the user the calling thread's. The result starts as failure; the entries
/// are written when the object is destroyed.
class CDeviceAuditLog
{
public:
    explicit CDeviceAuditLog(Brix::Authentication::Common::IAuthenticationModule& module);

    /// See AddDeviceAuditEntry.
    void Add(const std::string& targetUuid, const std::string& detail);
    /// The change has succeeded.
    void SetSucceeded();
    Brix::Common::Module::IAuditLog& Log() { return m_log; }

private:
    // What the audit log needs of a module: a bus to send its entries on.
    class CSender
    {
    public:
        explicit CSender(Brix::Authentication::Common::IAuthenticationModule& module) : m_module(module) {}
        CSender* GetBus() { return this; }
        void SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message,
                         const Brix::Common::Security::CUserContextPtr& userContext);

    private:
        Brix::Authentication::Common::IAuthenticationModule& m_module;
    };

    // Declared before the log, which sends through it when destroyed.
    CSender m_sender;
    Brix::Common::Module::CAuditLog<CSender> m_log;
};

}  // namespace Brix::Authentication::Server
