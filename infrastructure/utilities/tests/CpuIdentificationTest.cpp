/*
 * Checks processor identification against recorded cpuid registers, so the results do not depend
 * on the machine. Intel() fills a table of leaves, Function() wraps it as the callback given to
 * Create, and the tests vary the reported maximum leaves to see which answers disappear. The
 * handle functions are tested on the same recordings, and once on the real processor.
 */
#include "infrastructure/utilities/CpuIdentification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

using namespace Brix::Common::Library;

namespace
{

/// A recorded processor: the registers per leaf, zeros for others.
struct CRecordedCpu
{
    std::map<uint32_t, std::array<uint32_t, 4>> leaves;

    CCpuIdentification::CpuidFunction Function() const
    {
        // The lambda holds a pointer to this object, so the recording must outlive the
        // identification calls; the tests keep it in a local variable. The subleaf is ignored.
        return [this](uint32_t leaf, uint32_t, uint32_t registers[4])
        {
            const auto found = leaves.find(leaf);
            for (int i = 0; i < 4; ++i)
                registers[i] = found == leaves.end() ? 0 : found->second[i];
        };
    }
};

std::array<uint32_t, 4> Text16(const char* text)
{
    std::array<uint32_t, 4> registers{};
    // Copies at most one leaf's 16 bytes without a terminator; shorter text leaves the remaining
    // bytes zero.
    std::memcpy(registers.data(), text, std::min<size_t>(16, std::strlen(text)));
    return registers;
}

CRecordedCpu Intel(uint32_t maxBasic, uint32_t maxExtended)
{
    CRecordedCpu cpu;
    // "GenuineIntel" as EBX, EDX, ECX.
    cpu.leaves[0] = {maxBasic, 0x756e6547, 0x6c65746e, 0x49656e69};
    // Registers are stored as EAX, EBX, ECX, EDX. Bit 23 of ECX in leaf 1 reports POPCNT, and bit
    // 3 of EBX in leaf 7 reports BMI1.
    cpu.leaves[1] = {0, 0, 1u << 23, 0};
    cpu.leaves[7] = {0, 1u << 3, 0, 0};
    cpu.leaves[0x80000000u] = {maxExtended, 0, 0, 0};
    cpu.leaves[0x80000001u] = {0, 0, 0x21, 0};
    // Exactly 16 bytes, so no zero ends the text here and the brand runs on into the next leaf:
    // "3.0" and "0GHz" give "3.00GHz".
    cpu.leaves[0x80000002u] = Text16("  Test CPU @ 3.0");
    cpu.leaves[0x80000003u] = Text16("0GHz");
    cpu.leaves[0x80000004u] = Text16("");
    return cpu;
}

TEST(CpuIdentificationTest, FullProcessor)
{
    const auto cpu = Intel(13, 0x80000008u);
    const auto id = CCpuIdentification::Create(cpu.Function());
    EXPECT_TRUE(id->IsCpuidUsable());
    EXPECT_EQ(id->GetVendor(), "GenuineIntel");
    EXPECT_TRUE(id->IsIntel());
    EXPECT_FALSE(id->IsAmd());
    EXPECT_EQ(id->GetBrand(), "  Test CPU @ 3.00GHz");
    EXPECT_TRUE(id->HasPopcnt());
    EXPECT_TRUE(id->HasBmi1());
    EXPECT_TRUE(id->GetLeafExt1().valid);
    EXPECT_EQ(id->GetLeafExt1().ecx, 0x21u);
}

TEST(CpuIdentificationTest, MissingLeaves)
{
    // The recording holds the same leaves in every case; only the reported maximums change. A
    // basic maximum of 6 hides leaf 7 and with it BMI1, and an extended maximum of 0x80000003
    // hides the last brand leaf, which makes the whole brand unknown.
    const struct
    {
        uint32_t maxBasic;
        uint32_t maxExtended;
        std::string vendor;
        std::string brand;
        bool bmi1;
        bool popcnt;
    } cases[] = {{0, 0x80000008u, "?", "?", false, false},
                 {6, 0x80000008u, "GenuineIntel", "  Test CPU @ 3.00GHz", false, true},
                 {13, 0x80000003u, "GenuineIntel", "Unknown CPU", true, true},
                 {13, 0, "GenuineIntel", "Unknown CPU", true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maxBasic);
        const auto cpu = Intel(c.maxBasic, c.maxExtended);
        // release() hands ownership to the raw handle, so DeleteProcessorInfo has to end each
        // round.
        ProcessorInfoHandle info = CCpuIdentification::Create(cpu.Function()).release();
        EXPECT_EQ(GetProcessorVendor(info), c.vendor);
        EXPECT_EQ(GetProcessorBrand(info), c.brand);
        EXPECT_EQ(HasBmi1(info), c.bmi1);
        EXPECT_EQ(HasPopcnt(info), c.popcnt);
        EXPECT_EQ(UseAdvancedInstructionSet(info), c.bmi1 && c.popcnt && c.maxBasic >= 1);
        DeleteProcessorInfo(info);
    }
    DeleteProcessorInfo(nullptr);
}

TEST(CpuIdentificationTest, ThisProcessor)
{
    ProcessorInfoHandle info = CreateProcessorInfo();
    EXPECT_TRUE(IsProcessorIdentified(info));
    EXPECT_FALSE(GetProcessorVendor(info).empty());
    DeleteProcessorInfo(info);
}

}  // namespace
