#pragma once

#include <cstdint>
#include <string>

namespace Brix::Common::Services::Authentication
{
class DeviceFingerprint;
}

namespace Brix::Common::DataDefinition::Authentication
{
class ComputerMasterSettings_NamingPattern;
}

namespace google::protobuf
{
template <typename Element>
class RepeatedPtrField;
}

namespace Brix::Authentication::Server
{

/// Remembers per enrolment identifier the first fingerprint a cloned
/// computer enrolled with, and tells on its later attempts whether the
/// fingerprint has changed since or the wait for that is over. Also matches
/// host names of clones against the naming patterns of their master image.
class ICloneDeviceHwfCache
{
public:
    using DeviceFingerprint = Brix::Common::Services::Authentication::DeviceFingerprint;
    using NamingPattern = Brix::Common::DataDefinition::Authentication::ComputerMasterSettings_NamingPattern;
    using NamingPatterns = google::protobuf::RepeatedPtrField<NamingPattern>;

    virtual ~ICloneDeviceHwfCache() = default;

    /// True when the clone enrolling under `key` may be registered as a
    /// changed device, false while the server still waits for its
    /// fingerprint to change. `now` is the steady clock in nanoseconds. Any
    /// thread; calls for all keys are serialised. Errors of the comparer
    /// pass to the caller and leave the record as it was.
    virtual bool HasFingerprintChanged(const std::string& key, const DeviceFingerprint& fingerprint,
                                       std::int64_t now) = 0;
    /// Forgets the record of the key, if any.
    virtual void Remove(const std::string& key) = 0;
    /// True, with `matched` a copy of it, for the first pattern that matches
    /// the whole host name (letter case ignored); false otherwise. `matched`
    /// loses its pattern text first. Takes no lock.
    virtual bool FindMatchingPattern(std::string hostName, const NamingPatterns& patterns,
                                     NamingPattern& matched) = 0;
};

}  // namespace Brix::Authentication::Server
