/*
 * Reads the processor's identification in one pass and offers it both as an object and through
 * plain functions on a raw handle. Create builds the object and runs Read, which calls CPUID
 * through a replaceable function, so recorded register values work as well as real hardware. Read
 * asks for the highest supported leaf before using any later one. The handle functions forward to
 * the object and need a non-null handle, except DeleteProcessorInfo.
 */
#include "infrastructure/utilities/CpuIdentification.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Brix::Common::Library
{

namespace
{

void HardwareCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4])
{
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subLeaf, registers[0], registers[1], registers[2], registers[3]);
#else
    (void)leaf;
    (void)subLeaf;
    // Zeros report a highest basic leaf of 0, so Read stops early and the processor counts as not
    // identified.
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
#endif
}

/// The bytes up to the first zero byte.
std::string TextOf(const char* bytes, size_t size)
{
    return std::string(bytes, strnlen(bytes, size));
}

// A record that is never read keeps zero registers and valid == false, so its feature bits answer
// no.
void ReadLeaf(const CCpuIdentification::CpuidFunction& cpuid, uint32_t leaf, CpuidLeafRecord& record)
{
    uint32_t registers[4] = {};
    cpuid(leaf, 0, registers);
    record.eax = registers[0];
    record.ebx = registers[1];
    record.ecx = registers[2];
    record.edx = registers[3];
    record.valid = true;
}

}  // namespace

std::unique_ptr<CCpuIdentification> CCpuIdentification::Create()
{
    return Create(HardwareCpuid);
}

std::unique_ptr<CCpuIdentification> CCpuIdentification::Create(const CpuidFunction& cpuid)
{
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<CCpuIdentification> identification(new CCpuIdentification());
    identification->Read(cpuid);
    return identification;
}

void CCpuIdentification::Read(const CpuidFunction& cpuid)
{
    uint32_t registers[4] = {};
    cpuid(0, 0, registers);
    const uint32_t maxBasic = registers[0];
    if (maxBasic < 1)
    {
        m_vendor = "?";
        m_brand = "?";
        return;
    }
    m_isCpuidUsable = true;
    m_vendor = "Unknown Vendor";
    char vendor[12];
    // CPUID returns the vendor in the order EBX, EDX, ECX, hence indexes 1, 3, 2: "Genu", "ineI",
    // "ntel".
    std::memcpy(vendor, &registers[1], 4);
    std::memcpy(vendor + 4, &registers[3], 4);
    std::memcpy(vendor + 8, &registers[2], 4);
    m_vendor = TextOf(vendor, sizeof vendor);
    m_isIntel = m_vendor == "GenuineIntel";
    m_isAmd = m_vendor == "AuthenticAMD";

    m_leaf1.leaf = 1;
    ReadLeaf(cpuid, 1, m_leaf1);
    m_leaf7.leaf = 7;
    if (maxBasic >= 7)
        ReadLeaf(cpuid, 7, m_leaf7);

    cpuid(0x80000000u, 0, registers);
    const uint32_t maxExtended = registers[0];
    m_leafExt1.leaf = static_cast<int32_t>(0x80000001u);
    if (maxExtended > 0x80000000u)
        ReadLeaf(cpuid, 0x80000001u, m_leafExt1);

    m_brand = "Unknown CPU";
    // The brand needs leaves 0x80000002 to 0x80000004, so the highest leaf must be at least the
    // last of these.
    if (maxExtended > 0x80000003u)
    {
        char brand[48];
        for (uint32_t i = 0; i < 3; ++i)
        {
            cpuid(0x80000002u + i, 0, registers);
            std::memcpy(brand + 16 * i, registers, 16);
        }
        // All 48 bytes (3 leaves of 16) may be text with no closing zero, so the length is
        // bounded.
        m_brand = TextOf(brand, sizeof brand);
    }
}

ProcessorInfoHandle CreateProcessorInfo()
{
    // Ownership passes to the caller, who ends it with DeleteProcessorInfo.
    return CCpuIdentification::Create().release();
}

bool IsProcessorIdentified(ProcessorInfoHandle info)
{
    return info->IsCpuidUsable();
}

const std::string& GetProcessorVendor(ProcessorInfoHandle info)
{
    return info->GetVendor();
}

const std::string& GetProcessorBrand(ProcessorInfoHandle info)
{
    return info->GetBrand();
}

bool HasPopcnt(ProcessorInfoHandle info)
{
    return info->HasPopcnt();
}

bool HasBmi1(ProcessorInfoHandle info)
{
    return info->HasBmi1();
}

void DeleteProcessorInfo(ProcessorInfoHandle info)
{
    delete info;
}

bool UseAdvancedInstructionSet(ProcessorInfoHandle info)
{
    return IsProcessorIdentified(info) && HasBmi1(info) && HasPopcnt(info);
}

}  // namespace Brix::Common::Library
