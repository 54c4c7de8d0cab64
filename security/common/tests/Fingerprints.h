#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Services/Authentication/fingerprint.pb.h"

namespace Brix::Authentication::Common::Testing
{

using Brix::Common::Services::Authentication::DeviceFingerprint;

/// The bytes that a text of hexadecimal digits spells.
std::string FromHex(std::string_view hex);

/// The SHA-1 digest of the empty text: on every built-in blacklist.
std::string EmptyTextDigest();

/// A complete fingerprint whose BIOS identifiers are on no blacklist: BIOS,
/// device, two CPUs of one name, two disks and two network adapters.
DeviceFingerprint CompleteFingerprint();

/// A change made to a fingerprint by a test case.
using FingerprintChange = std::function<void(DeviceFingerprint&)>;

/// A copy of the fingerprint with the change applied.
DeviceFingerprint Changed(DeviceFingerprint fingerprint, const FingerprintChange& change);

void AddCpu(DeviceFingerprint& fingerprint, const std::string& caption, const std::string& manufacturer);
void AddDisk(DeviceFingerprint& fingerprint, const std::string& serialNumber);
void AddAdapter(DeviceFingerprint& fingerprint, const std::string& macAddress);

}  // namespace Brix::Authentication::Common::Testing
