/*
 * Builds repeatable device fingerprints for tests. Machine makes a complete one from a name, and
 * WithSerial and WithSalt take a copy and change a single field, so calls can be nested and the
 * caller's fingerprint stays as it was.
 */
#include "database/mappers/authentication/testing/TestFingerprints.h"

#include "pki/crypto/Sha1.h"

namespace Brix::Testing::Devices
{

// The length is given explicitly because a digest may contain zero bytes.
std::string Digest(const std::string& text)
{
    Brix::Pki::CSha1Context context;
    context.Init();
    context.Update(text.data(), text.size());
    context.Final();
    return std::string(reinterpret_cast<const char*>(context.GetDigest()), 20);
}

// Equal names give equal fingerprints. Host names stay plain text, and no salt is set.
DeviceFingerprint Machine(const std::string& name)
{
    DeviceFingerprint fingerprint;
    fingerprint.set_version(1);
    fingerprint.set_device_platform_type(DeviceFingerprint::UNIX);
    fingerprint.set_fqdn(name);
    fingerprint.mutable_os_data()->set_caption(Digest("Linux"));
    fingerprint.mutable_os_data()->set_hostname(name);
    auto& bios = *fingerprint.mutable_bios_data();
    bios.set_serial_number(Digest("serial-" + name));
    bios.set_manufacturer(Digest("Maker"));
    bios.set_uuid(Digest("uuid-" + name));
    fingerprint.mutable_pc_data()->set_model(Digest("Model"));
    fingerprint.mutable_pc_data()->set_manufacturer(Digest("Maker"));
    for (int cpu = 0; cpu < 2; ++cpu)
    {
        auto& added = *fingerprint.add_cpu_data();
        added.set_caption(Digest("CPU"));
        added.set_manufacturer(Digest("Chips"));
    }
    fingerprint.add_hdd_data()->set_serial_number(Digest("disk-a-" + name));
    fingerprint.add_hdd_data()->set_serial_number(Digest("disk-b-" + name));
    auto& adapter = *fingerprint.add_networ_adapter_data();
    adapter.set_caption(Digest("eth0"));
    adapter.set_mac_address(Digest("mac-" + name));
    return fingerprint;
}

// The text is hashed without the "serial-" prefix, so "serial-x" yields the serial number of
// Machine("x").
DeviceFingerprint WithSerial(DeviceFingerprint fingerprint, const std::string& serial)
{
    fingerprint.mutable_bios_data()->set_serial_number(Digest(serial));
    return fingerprint;
}

DeviceFingerprint WithSalt(DeviceFingerprint fingerprint, const std::string& salt)
{
    std::string bytes = salt;
    // "abc" gets 13 dots appended, and a longer text keeps its first 16 bytes.
    bytes.resize(16, '.');
    fingerprint.set_salt(bytes);
    return fingerprint;
}

}  // namespace Brix::Testing::Devices
