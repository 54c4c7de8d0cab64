/*
 * Scores how far apart two hardware fingerprints are by adding a fixed weight for each attribute
 * that differs. IsSimilar walks the list of compare functions built by the constructor; each one
 * forwards to a distance method, which takes its weight through GetWeight. The walk stops as soon
 * as the sum reaches the threshold. Disks and MAC addresses are compared as multisets and CPU
 * names as sets, so the order of reported parts has no effect. The blacklist only influences how
 * much disks may add. IsMalformed is a separate check that IsSimilar does not make, so a caller
 * that needs it has to ask for it.
 */
#include "security/common/DefaultFingerprintComparingStrategy.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Services/Authentication/fingerprint.pb.h"
#include "security/common/interfaces/BlacklistStorage.h"

namespace Brix::Authentication::Common
{

namespace
{

using Brix::Common::Services::Authentication::DeviceFingerprint;

// The attributes that the strategy weighs.
enum Attribute : std::int32_t
{
    kBios = 0,          // BIOS serial number or manufacturer
    kBiosUuid = 1,      // BIOS UUID
    kDevice = 2,        // device model or manufacturer
    kCpuNames = 3,      // the set of CPU names
    kCpuCount = 4,      // the number of CPUs, names equal
    kDisks = 5,         // per differing disk serial number, at most 1 or 2 of them
    kMacAddresses = 6,  // the set of MAC addresses, when fewer than two disks are shared
};

// Values as a multiset: how often each value occurs.
using Occurrences = std::map<std::string, std::int32_t>;

// Turns a repeated field into a multiset, which drops the order but keeps repetitions: serial
// numbers x, y, x become {x: 2, y: 1}. An empty field gives an empty map.
template <class TElements, class TValueOf>
Occurrences CountOccurrences(const TElements& elements, TValueOf valueOf)
{
    Occurrences occurrences;
    for (const auto& element : elements)
        ++occurrences[valueOf(element)];
    return occurrences;
}

Occurrences DiskSerialNumbers(const DeviceFingerprint& fingerprint)
{
    return CountOccurrences(fingerprint.hdd_data(),
                            [](const DeviceFingerprint::HDDData& disk) { return disk.serial_number(); });
}

Occurrences MacAddresses(const DeviceFingerprint& fingerprint)
{
    return CountOccurrences(fingerprint.networ_adapter_data(),
                            [](const DeviceFingerprint::NetworkAdapterData& adapter)
                            { return adapter.mac_address(); });
}

// The size of the multiset symmetric difference: for each value, how much
// more often it occurs on one side than on the other.
std::int32_t SymmetricDifferenceSize(const Occurrences& a, const Occurrences& b)
{
    std::int32_t size = 0;
    // Covers every value of a, shared or not. With a = {x: 2, y: 1} and b = {x: 1, z: 1}, x adds 1
    // and y adds 1 here, and z adds 1 in the second loop, for a size of 3.
    for (const auto& [value, count] : a)
    {
        const auto other = b.find(value);
        size += std::abs(count - (other == b.end() ? 0 : other->second));
    }
    // Only values missing from a are added, because shared ones were already counted above. A
    // replaced part therefore counts twice, once for the old value and once for the new one.
    for (const auto& [value, count] : b)
    {
        if (!a.contains(value))
            size += count;
    }
    return size;
}

// A CPU's name: its caption immediately followed by its manufacturer.
std::set<std::string> CpuNames(const DeviceFingerprint& fingerprint)
{
    // A set drops repeated names, so two identical CPUs look like one here. GetCpuDistance finds
    // such a difference through the CPU count instead.
    std::set<std::string> names;
    for (const auto& cpu : fingerprint.cpu_data())
        names.insert(cpu.caption() + cpu.manufacturer());
    return names;
}

// One marked element is enough, and an empty list counts as unmarked.
bool HasMalformedElement(const auto& elements)
{
    return std::any_of(elements.begin(), elements.end(),
                       [](const auto& element) { return !element.malformed_data().empty(); });
}

}  // namespace

// GetAttributeCompareFunctions only builds the functions and runs none of them, so no virtual
// distance method is reached during construction. The functions hold a raw this pointer, so the
// object must stay at its address for as long as they are used.
CDefaultFingerprintComparingStrategy::CDefaultFingerprintComparingStrategy(
    std::shared_ptr<IBlacklistStorage> blacklist)
    : m_blacklist(std::move(blacklist)),
      m_weights{{kBios, 100},    {kBiosUuid, 50}, {kDevice, 40},      {kCpuNames, 40},
                {kCpuCount, 10}, {kDisks, 35},    {kMacAddresses, 30}},
      m_compareFunctions(GetAttributeCompareFunctions())
{
}

std::int32_t CDefaultFingerprintComparingStrategy::GetStrategyType() const
{
    return 0;
}

// The limit itself is already dissimilar: a differing UUID and device give 50 + 40 = 90 and still
// pass, while one more CPU of the same name adds 10 and fails.
std::int32_t CDefaultFingerprintComparingStrategy::GetDifferenceThreshold() const
{
    return 100;
}

const IFingerprintComparingStrategy::AttributeWeights&
CDefaultFingerprintComparingStrategy::GetAttributeWeights() const
{
    return m_weights;
}

bool CDefaultFingerprintComparingStrategy::IsSimilar(const DeviceFingerprint& a, const DeviceFingerprint& b,
                                                     std::int32_t& difference) const
{
    const auto threshold = GetDifferenceThreshold();
    // The sum is built up directly in the caller's variable, so whatever it held before has to be
    // cleared first.
    difference = 0;
    for (const auto& compare : m_compareFunctions)
    {
        difference += compare(a, b);
        // Stopping early gives the same verdict as a full sum as long as no distance is negative,
        // since later terms could then only raise it. For example, a differing UUID (50), one
        // extra disk (35) and differing MAC addresses (30) reach 115 at the last step.
        if (difference >= threshold)
        {
            // The partial sum depends on where the walk stopped, so it is not handed out.
            // Identical fingerprints also yield 0, so callers must read the return value before
            // the difference.
            difference = 0;
            return false;
        }
    }
    return true;
}

bool CDefaultFingerprintComparingStrategy::IsMalformed(const DeviceFingerprint& fingerprint) const
{
    // A non-empty salt settles the answer before any malformed mark is looked at.
    if (!fingerprint.salt().empty())
        return false;
    // A BIOS whose only malformed attribute is its manufacturer still counts as well-formed.
    const auto& bios = fingerprint.bios_data().malformed_data();
    // The size test has to come before Get(0), which needs an existing element. The manufacturer
    // mark is tolerated only on its own; together with a second mark it makes the fingerprint
    // malformed.
    if (!bios.empty() && !(bios.size() == 1 && bios.Get(0) == DeviceFingerprint::BIOS_MANUFACTURER))
        return true;
    // Each of the four categories counts at most once, however many of its elements are marked. A
    // marked PC, two marked CPUs and one marked disk give 3, which is malformed; ten marked disks
    // and nothing else give 1, which is not.
    const int markedCategories = (fingerprint.pc_data().malformed_data().empty() ? 0 : 1) +
                                 (HasMalformedElement(fingerprint.cpu_data()) ? 1 : 0) +
                                 (HasMalformedElement(fingerprint.hdd_data()) ? 1 : 0) +
                                 (HasMalformedElement(fingerprint.networ_adapter_data()) ? 1 : 0);
    return markedCategories >= 3;
}

// The weight is added once even when both the serial number and the manufacturer differ. Values
// missing on both sides compare as equal.
std::int32_t CDefaultFingerprintComparingStrategy::GetBiosDistance(const DeviceFingerprint& a,
                                                                   const DeviceFingerprint& b) const
{
    const auto& biosA = a.bios_data();
    const auto& biosB = b.bios_data();
    const bool differ =
        biosA.serial_number() != biosB.serial_number() || biosA.manufacturer() != biosB.manufacturer();
    return differ ? GetWeight(kBios) : 0;
}

// The blacklist is not asked here: two different UUIDs add their weight even if one of them is
// listed.
std::int32_t CDefaultFingerprintComparingStrategy::GetBiosUuidDistance(const DeviceFingerprint& a,
                                                                       const DeviceFingerprint& b) const
{
    return a.bios_data().uuid() != b.bios_data().uuid() ? GetWeight(kBiosUuid) : 0;
}

std::int32_t CDefaultFingerprintComparingStrategy::GetDeviceDistance(const DeviceFingerprint& a,
                                                                     const DeviceFingerprint& b) const
{
    const auto& deviceA = a.pc_data();
    const auto& deviceB = b.pc_data();
    const bool differ =
        deviceA.model() != deviceB.model() || deviceA.manufacturer() != deviceB.manufacturer();
    return differ ? GetWeight(kDevice) : 0;
}

// The two CPU weights exclude each other, so CPUs add 40, 10 or 0 but not 50. One CPU against two
// of the same name has equal name sets and a count difference of 1, which gives 10.
std::int32_t CDefaultFingerprintComparingStrategy::GetCpuDistance(const DeviceFingerprint& a,
                                                                  const DeviceFingerprint& b) const
{
    if (GetDifferentCpuManufacturerOrNameCount(a, b) > 0)
        return GetWeight(kCpuNames);
    if (GetCpuCountDifference(a, b) >= 1)
        return GetWeight(kCpuCount);
    return 0;
}

// Counts names found on one side only, so a replaced CPU gives 2. GetCpuDistance merely tests
// whether the result is above zero.
std::int32_t CDefaultFingerprintComparingStrategy::GetDifferentCpuManufacturerOrNameCount(
    const DeviceFingerprint& a, const DeviceFingerprint& b) const
{
    const auto namesA = CpuNames(a);
    const auto namesB = CpuNames(b);
    std::int32_t count = 0;
    for (const auto& name : namesA)
        count += namesB.contains(name) ? 0 : 1;
    for (const auto& name : namesB)
        count += namesA.contains(name) ? 0 : 1;
    return count;
}

// Counts reported entries, including repeated names, unlike the name sets above.
std::int32_t CDefaultFingerprintComparingStrategy::GetCpuCountDifference(const DeviceFingerprint& a,
                                                                         const DeviceFingerprint& b) const
{
    return std::abs(a.cpu_data_size() - b.cpu_data_size());
}

std::int32_t CDefaultFingerprintComparingStrategy::GetHddDistance(const DeviceFingerprint& a,
                                                                  const DeviceFingerprint& b) const
{
    // Disks weigh at most one differing serial number when both BIOS
    // identifiers can tell computers apart, and up to two when they cannot.
    std::int32_t limit = 2;
    // The limit drops to 1 when the same kind of identifier is usable on both sides; a usable
    // serial number on one side and a usable UUID on the other do not combine. One replaced disk
    // has a difference of 2, so it adds 35 under limit 1 and 70 under limit 2. Even 70 stays below
    // the threshold, so disks alone cannot make fingerprints dissimilar.
    if (HasUsableBiosSerialNumber(a) && HasUsableBiosSerialNumber(b))
        limit = 1;
    else if (HasUsableBiosUuid(a))
        limit = HasUsableBiosUuid(b) ? 1 : 2;
    const auto count = SymmetricDifferenceSize(DiskSerialNumbers(a), DiskSerialNumbers(b));
    return std::min(count, limit) * GetWeight(kDisks);
}

// Multiset intersection: a serial number occurring twice in a and three times in b counts as two
// shared disks.
std::int32_t CDefaultFingerprintComparingStrategy::GetHddIntersectionCount(const DeviceFingerprint& a,
                                                                           const DeviceFingerprint& b) const
{
    const auto disksA = DiskSerialNumbers(a);
    const auto disksB = DiskSerialNumbers(b);
    std::int32_t count = 0;
    for (const auto& [serialNumber, occurrences] : disksA)
    {
        const auto other = disksB.find(serialNumber);
        if (other != disksB.end())
            count += std::min(occurrences, other->second);
    }
    return count;
}

std::int32_t CDefaultFingerprintComparingStrategy::GetMacAddressDistance(const DeviceFingerprint& a,
                                                                         const DeviceFingerprint& b) const
{
    // Two shared disks identify the computer; its network adapters may then differ freely.
    if (GetHddIntersectionCount(a, b) >= 2)
        return 0;
    // One differing address weighs as much as several, because only the presence of a difference
    // is tested.
    return SymmetricDifferenceSize(MacAddresses(a), MacAddresses(b)) > 0 ? GetWeight(kMacAddresses) : 0;
}

std::vector<CDefaultFingerprintComparingStrategy::CompareFunction>
CDefaultFingerprintComparingStrategy::GetAttributeCompareFunctions() const
{
    // The order does not change the verdict, only how early IsSimilar can stop. With the BIOS
    // first, a mismatch there ends the walk before the disk function asks the blacklist.
    return {
        [this](const DeviceFingerprint& a, const DeviceFingerprint& b) { return GetBiosDistance(a, b); },
        [this](const DeviceFingerprint& a, const DeviceFingerprint& b) { return GetBiosUuidDistance(a, b); },
        [this](const DeviceFingerprint& a, const DeviceFingerprint& b) { return GetDeviceDistance(a, b); },
        [this](const DeviceFingerprint& a, const DeviceFingerprint& b) { return GetCpuDistance(a, b); },
        [this](const DeviceFingerprint& a, const DeviceFingerprint& b) { return GetHddDistance(a, b); },
        [this](const DeviceFingerprint& a, const DeviceFingerprint& b)
        { return GetMacAddressDistance(a, b); },
    };
}

// Reads the table through the virtual getter, so a derived strategy can supply its own. That table
// must hold every attribute the distance methods ask for, because at() throws std::out_of_range
// for a missing one.
std::int32_t CDefaultFingerprintComparingStrategy::GetWeight(std::int32_t attribute) const
{
    return GetAttributeWeights().at(attribute);
}

// Asks about a list of one value, so the count is 1 or 0. The blacklist pointer is used without a
// null test and must be set at construction.
bool CDefaultFingerprintComparingStrategy::HasUsableBiosSerialNumber(
    const DeviceFingerprint& fingerprint) const
{
    return m_blacklist->CountNotBlacklisted({fingerprint.bios_data().serial_number()},
                                            BlacklistType::BiosSerialNumber) > 0;
}

bool CDefaultFingerprintComparingStrategy::HasUsableBiosUuid(const DeviceFingerprint& fingerprint) const
{
    return m_blacklist->CountNotBlacklisted({fingerprint.bios_data().uuid()}, BlacklistType::BiosUuid) > 0;
}

}  // namespace Brix::Authentication::Common
