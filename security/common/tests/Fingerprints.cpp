/*
 * Builds the device fingerprints that the comparing tests share. CompleteFingerprint gives the
 * common starting point, the Add functions append single entries, and Changed applies a test
 * case's edit to a copy, so cases do not affect each other.
 */
#include "security/common/tests/Fingerprints.h"

#include <stdexcept>

namespace Brix::Authentication::Common::Testing
{

std::string FromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd number of hexadecimal digits");
    std::string bytes;
    // Two digits make one byte: "da39" becomes the bytes 0xda and 0x39.
    for (std::size_t at = 0; at < hex.size(); at += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
    return bytes;
}

std::string EmptyTextDigest()
{
    // Forty digits become 20 raw bytes, not a readable text.
    return FromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

DeviceFingerprint CompleteFingerprint()
{
    DeviceFingerprint fingerprint;
    auto& bios = *fingerprint.mutable_bios_data();
    bios.set_serial_number("bios-serial-A1");
    bios.set_manufacturer("bios-maker");
    bios.set_uuid("bios-uuid-A1");
    auto& device = *fingerprint.mutable_pc_data();
    device.set_model("model-7");
    device.set_manufacturer("device-maker");
    // The two CPUs are identical on purpose: one name but two entries, which lets tests change the
    // name set and the count separately.
    AddCpu(fingerprint, "cpu-caption", "cpu-maker");
    AddCpu(fingerprint, "cpu-caption", "cpu-maker");
    AddDisk(fingerprint, "disk-1");
    AddDisk(fingerprint, "disk-2");
    AddAdapter(fingerprint, "mac-1");
    AddAdapter(fingerprint, "mac-2");
    return fingerprint;
}

DeviceFingerprint Changed(DeviceFingerprint fingerprint, const FingerprintChange& change)
{
    // Test tables pass nullptr for no change, and calling an empty std::function would throw.
    if (change)
        change(fingerprint);
    return fingerprint;
}

void AddCpu(DeviceFingerprint& fingerprint, const std::string& caption, const std::string& manufacturer)
{
    auto& cpu = *fingerprint.add_cpu_data();
    cpu.set_caption(caption);
    cpu.set_manufacturer(manufacturer);
}

void AddDisk(DeviceFingerprint& fingerprint, const std::string& serialNumber)
{
    fingerprint.add_hdd_data()->set_serial_number(serialNumber);
}

void AddAdapter(DeviceFingerprint& fingerprint, const std::string& macAddress)
{
    fingerprint.add_networ_adapter_data()->set_mac_address(macAddress);
}

}  // namespace Brix::Authentication::Common::Testing
