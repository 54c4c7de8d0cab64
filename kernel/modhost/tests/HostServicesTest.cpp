#include "kernel/modhost/HostServices.h"

#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/modhost/tests/RecordingLogger.h"

#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/standin/StandInTranslator.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using ::testing::ElementsAre;

NativeWord Word(const void* pointer)
{
    return reinterpret_cast<NativeWord>(pointer);
}

std::uint32_t Call(std::uint32_t code, NativeWord a1 = 0, NativeWord a2 = 0, NativeWord a3 = 0,
                   NativeWord a4 = 0, NativeWord a5 = 0)
{
    return HostServices(code, a1, a2, a3, a4, a5, 0, 0);
}

class HostServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetHostServicesLogger(logger);
        manager->SetModule(kModuleTranslator, MakeModuleHandle(&StandIn::TranslatorEntry));
        SetHostServicesManager(manager);
    }
    void TearDown() override
    {
        SetHostServicesLogger(nullptr);
        SetHostServicesManager({});
        SetVerifyCertificateChainCallback({});
    }

    std::shared_ptr<CRecordingLogger> logger = std::make_shared<CRecordingLogger>();
    std::shared_ptr<CModuleManager> manager = std::make_shared<CModuleManager>();
};

TEST_F(HostServicesTest, MemoryServices)
{
    void* memory = nullptr;
    ASSERT_EQ(Call(100, 16, Word(&memory)), 0u);
    ASSERT_NE(memory, nullptr);
    void* grown = nullptr;
    ASSERT_EQ(Call(102, Word(memory), 4096, Word(&grown)), 0u);
    EXPECT_EQ(Call(101, Word(grown)), 0u);
    EXPECT_EQ(Call(100, static_cast<NativeWord>(-1), Word(&memory)), 7002u);
    EXPECT_EQ(Call(100, 16, 0), 7010u);
}

TEST_F(HostServicesTest, LogMessageLevelComesFromTheMessageCode)
{
    const struct
    {
        std::uint32_t code;
        int level;
    } cases[] = {{0xC0000001, 5}, {0x80000000, 4}, {0x40000000, 3}, {0x10000000, 2}, {0x00000001, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Call(806, c.code, 0, Word(u"stand-in says \u00e9")), 0u);
    }
    EXPECT_THAT(logger->lines,
                ElementsAre("5 stand-in says \u00e9", "4 stand-in says \u00e9", "3 stand-in says \u00e9",
                            "2 stand-in says \u00e9", "0 stand-in says \u00e9"));
    EXPECT_EQ(Call(806, 1, 0, 0), 7010u);
}

TEST_F(HostServicesTest, FixedAnswersAndUnservedCodes)
{
    std::uint64_t platform = 0;
    EXPECT_EQ(Call(2023, Word(&platform)), 0u);
    EXPECT_EQ(platform, 0x000002260001000Du);
    EXPECT_EQ(Call(2062, 256), 0u);
    EXPECT_EQ(Call(2062, 258), 7000u);
    int anything = 0;
    EXPECT_EQ(Call(2065, Word(&anything), 1), 7014u);
    EXPECT_EQ(Call(2065, 0, 1), 7010u);
    EXPECT_EQ(Call(4242), 7000u);
    EXPECT_EQ(Call(703, 1, 2), 7000u);
    std::uint32_t upper = 0;
    EXPECT_EQ(Call(605, 'q', Word(&upper)), 0u);
    EXPECT_EQ(upper, static_cast<std::uint32_t>('Q'));
}

TEST_F(HostServicesTest, ArgumentArrayFormBehavesLikeTheDirectCall)
{
    std::uint64_t platform = 0;
    const NativeWord arguments[] = {Word(&platform)};
    EXPECT_EQ(Call(0x80000000u | 2023, Word(arguments)), 0u);
    EXPECT_EQ(platform, 0x000002260001000Du);
}

TEST_F(HostServicesTest, ModuleReferencesKeepTheInstanceAlive)
{
    void* reference = nullptr;
    EntryFunction entry = nullptr;
    ASSERT_EQ(Call(2034, kModuleTranslator, 1, Word(&reference), Word(&entry)), 0u);
    EXPECT_EQ(entry, &StandIn::TranslatorEntry);
    EXPECT_EQ(Call(2034, kModuleTranslator, 2, Word(&reference), Word(&entry)), 7000u);

    const std::uint32_t otherTag[4] = {0x12345678, 0, 0, 0};
    EXPECT_EQ(Call(2035, Word(otherTag)), 7010u);
    EXPECT_EQ(Call(2035, Word(reference)), 0u);

    manager.reset();
    EXPECT_EQ(Call(2034, kModuleTranslator, 1, Word(&reference), Word(&entry)), 7015u);
}

TEST_F(HostServicesTest, CertificateChainCheckGoesToTheCallback)
{
    const std::uint8_t chain[] = {1, 2};
    std::uint32_t verdict = 0;
    EXPECT_EQ(Call(2070, Word(chain), 2, 0, Word("broker"), Word(&verdict)), 7000u);
    SetVerifyCertificateChainCallback(
        [](const std::uint8_t*, std::size_t length, std::uint32_t, const char* host, std::uint32_t* out)
        {
            *out = length == 2 && std::string(host) == "broker" ? 0 : 42;
            return 0u;
        });
    verdict = 7;
    EXPECT_EQ(Call(2070, Word(chain), 2, 0, Word("broker"), Word(&verdict)), 0u);
    EXPECT_EQ(verdict, 0u);
}

TEST_F(HostServicesTest, ExceptionInAServiceAnswers5000AndIsLogged)
{
    SetKernelHostService(
        2022, 2, [](const HostServiceArguments&) -> std::uint32_t { throw std::runtime_error("boom"); });
    EXPECT_EQ(Call(2022, 0, 0), 5000u);
    EXPECT_THAT(logger->lines, ElementsAre("4 ModuleManger: unexpected error during function 2022: boom"));
    SetKernelHostService(2022, 2, {});
    EXPECT_EQ(Call(2022, 0, 0), 7000u);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
