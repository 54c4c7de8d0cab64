#pragma once
// The processor's identification from the x86-64 CPUID instruction, read
// once: vendor and brand texts and the feature leaves 1, 7 and 0x80000001.
// Components with a fast path on bit-manipulation instructions ask it before
// choosing. The object never changes after Create.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Brix::Common::Library
{

struct CpuidLeafRecord
{
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
    int32_t leaf = -1;
    bool valid = false;
};

class CCpuIdentification
{
public:
    /// Runs CPUID for a leaf and sub-leaf into EAX, EBX, ECX, EDX.
    using CpuidFunction = std::function<void(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4])>;

    /// Reads this processor.
    static std::unique_ptr<CCpuIdentification> Create();
    /// Reads through another CPUID (a recorded processor).
    static std::unique_ptr<CCpuIdentification> Create(const CpuidFunction& cpuid);

    bool IsCpuidUsable() const { return m_isCpuidUsable; }
    const std::string& GetVendor() const { return m_vendor; }
    const std::string& GetBrand() const { return m_brand; }
    bool IsIntel() const { return m_isIntel; }
    bool IsAmd() const { return m_isAmd; }
    /// Bit 23 of leaf 1 ECX.
    bool HasPopcnt() const { return (m_leaf1.ecx >> 23) & 1; }
    /// Bit 3 of leaf 7 EBX.
    bool HasBmi1() const { return (m_leaf7.ebx >> 3) & 1; }
    const CpuidLeafRecord& GetLeaf1() const { return m_leaf1; }
    const CpuidLeafRecord& GetLeaf7() const { return m_leaf7; }
    const CpuidLeafRecord& GetLeafExt1() const { return m_leafExt1; }

private:
    CCpuIdentification() = default;
    void Read(const CpuidFunction& cpuid);

    std::string m_vendor;
    std::string m_brand;
    bool m_isCpuidUsable = false;
    bool m_isIntel = false;
    bool m_isAmd = false;
    CpuidLeafRecord m_leaf1;
    CpuidLeafRecord m_leaf7;
    CpuidLeafRecord m_leafExt1;
};

/// The processor-information handle of the feature queries below; freed with
/// DeleteProcessorInfo.
using ProcessorInfoHandle = CCpuIdentification*;

/// A new handle on this processor's identification.
ProcessorInfoHandle CreateProcessorInfo();
bool IsProcessorIdentified(ProcessorInfoHandle info);
const std::string& GetProcessorVendor(ProcessorInfoHandle info);
const std::string& GetProcessorBrand(ProcessorInfoHandle info);
bool HasPopcnt(ProcessorInfoHandle info);
bool HasBmi1(ProcessorInfoHandle info);
/// Frees the record; a null handle does nothing.
void DeleteProcessorInfo(ProcessorInfoHandle info);

/// The fast path's rule: identified, BMI1 and POPCNT, asked in that order.
bool UseAdvancedInstructionSet(ProcessorInfoHandle info);

}  // namespace Brix::Common::Library
