#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace Brix::Common::Database
{

/// One stored recovery password. The password bytes are opaque: the caller
/// scrambles them before storing and after reading.
struct CRecoveryPasswordRecord
{
    /// UTC, whole seconds; not-a-date-time when the read does not select it.
    boost::posix_time::ptime occurred;
    /// 36-character lower-case text with dashes.
    std::string deviceUuid;
    /// The workstation ID the encryption product reports with the material.
    std::string deviceIdentifier;
    std::string passwordIndex;
    std::string passwordData;
};

/// One stored recovery data block, opaque as the password bytes.
struct CRecoveryDataRecord
{
    boost::posix_time::ptime occurred;
    std::string deviceUuid;
    std::string deviceIdentifier;
    std::string recoveryData;
};

using RecoveryPasswordRecords = std::vector<CRecoveryPasswordRecord>;
using RecoveryDataRecords = std::vector<CRecoveryDataRecord>;
/// Records keyed by their device uuid text; several per key.
using RecoveryPasswordsByDevice = std::unordered_multimap<std::string, CRecoveryPasswordRecord>;
using RecoveryDataByDevice = std::unordered_multimap<std::string, CRecoveryDataRecord>;
/// Device uuid text → device identifier.
using DeviceIdentifiersByDevice = std::unordered_multimap<std::string, std::string>;

}  // namespace Brix::Common::Database
