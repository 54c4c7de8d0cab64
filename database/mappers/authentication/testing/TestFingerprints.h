#pragma once

// Device fingerprints as agents report them: every identifier is the SHA-1
// digest of its text, so that the built-in blacklists, which hold digests,
// apply to them.

#include <string>

#include "Services/Authentication/fingerprint.pb.h"

namespace Brix::Testing::Devices
{

using Brix::Common::Services::Authentication::DeviceFingerprint;

/// The 20-byte SHA-1 digest of the text.
std::string Digest(const std::string& text);

/// A complete, well-formed fingerprint of version 1 for the machine of that
/// name: BIOS serial number, manufacturer ("Maker", shared by every machine)
/// and uuid, a device model, two CPUs, two disks and one network adapter,
/// all but the manufacturer, model and CPUs named after the machine.
DeviceFingerprint Machine(const std::string& name);

/// The same machine with its BIOS serial number replaced by the digest of
/// the text.
DeviceFingerprint WithSerial(DeviceFingerprint fingerprint, const std::string& serial);

/// The same with the 16-byte salt of the text (padded or cut).
DeviceFingerprint WithSalt(DeviceFingerprint fingerprint, const std::string& salt);

}  // namespace Brix::Testing::Devices
