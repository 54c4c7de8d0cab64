#pragma once
// The audit entries of the administrator's changes to enrolled computers:
// master settings, hardware detection reliability and answers to cloning
// tickets. All three share one domain and one action; the detail names the
// change and the computer, "ICU(<change>;<escaped name>...)".
#include <cstdint>
#include <string>

#include "kernel/module/interfaces/AuditLog.h"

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

/// The name as the detail carries it: backslashes doubled, then a backslash
/// before every semicolon and every number sign.
std::string EscapeAuditName(const std::string& name);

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

}  // namespace Brix::Authentication::Server
