#include "kernel/modhost/ModuleManager.h"

#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/modhost/ModuleManagerResource.h"
#include "kernel/modhost/standin/StandInTranslator.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using Common::CModuleManagerResource;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

/// A module whose every call answers one status, and whose information
/// call succeeds without a version text when that status is 0.
template <std::uint32_t Status>
std::uint32_t FixedEntry(std::uint32_t command, NativeWord, NativeWord, NativeWord version, NativeWord build,
                         NativeWord, NativeWord, NativeWord)
{
    if (command == 3022 && Status == 0)
    {
        *reinterpret_cast<std::uint32_t*>(build) = 9;
        static_cast<void>(version);
    }
    return Status;
}

std::uint32_t LoaderEntry(std::uint32_t command, NativeWord, NativeWord version, NativeWord, NativeWord,
                          NativeWord, NativeWord, NativeWord)
{
    static const char16_t kVersion[] = u"2.0.35 (stand-in)";
    if (command != 3022)
    {
        return kStatusNotHandled;
    }
    *reinterpret_cast<const char16_t**>(version) = kVersion;
    return 0;
}

class ModuleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager->SetModule(kModuleLoader, std::make_shared<ModuleHandle>(ModuleHandle{&LoaderEntry, 0}));
        manager->SetModule(kModuleTranslator,
                           std::make_shared<ModuleHandle>(ModuleHandle{&StandIn::TranslatorEntry, 0}));
    }

    std::shared_ptr<CModuleManager> manager = std::make_shared<CModuleManager>();
    CModuleManagerResource resource{manager};
};

TEST_F(ModuleManagerTest, LocalizedTextsAndMarkers)
{
    EXPECT_EQ(resource.GetLocalizedResource(1, StandIn::kLanguageGerman), L"Server gestartet");
    EXPECT_EQ(resource.GetLocalizedResource(2, StandIn::kLanguageEnglish), L"Ok");
    EXPECT_EQ(resource.GetLocalizedResource(0x1abc, StandIn::kLanguageEnglish),
              L"<resource-not-found-0x1abc>");
    EXPECT_EQ(resource.GetLocalizedResource(1, 0x40c), L"<not-supported-locale-0x40c>");
    EXPECT_EQ(resource.GetLocalizedResource(0xFFFFFFFF, StandIn::kLanguageEnglish), L"");

    manager->SetModule(kModuleTranslator, nullptr);
    EXPECT_EQ(resource.GetLocalizedResource(0xFFFFFFFF, StandIn::kLanguageEnglish), L"");
    EXPECT_THAT([&] { resource.GetLocalizedResource(1, StandIn::kLanguageEnglish); },
                ThrowsMessage<std::runtime_error>(
                    "GetLocalizedResource: TranslatorGetString2 failed with status: 7015"));
}

TEST_F(ModuleManagerTest, TranslatorListsAndQueries)
{
    std::vector<std::uint64_t> ids{77};
    resource.GetAllResourceIDs(ids);
    EXPECT_THAT(ids, ElementsAre(77, 1, 2, 0xFFFFFFFF));
    EXPECT_THAT(resource.GetSupportedLangs(),
                ElementsAre(StandIn::kLanguageGerman, StandIn::kLanguageEnglish));

    std::uint64_t value = 0x100000000;
    EXPECT_FALSE(resource.TranslatorQuery(7, value));
    value = 1;
    EXPECT_TRUE(resource.TranslatorQueryChanged(value));
    EXPECT_EQ(value, 3u);
    EXPECT_FALSE(resource.TranslatorQueryChanged(value));
    EXPECT_FALSE(resource.TranslatorQuery(99, value));

    manager->SetModule(kModuleTranslator, nullptr);
    EXPECT_THAT([&] { resource.GetAllResourceIDs(ids); },
                ThrowsMessage<std::runtime_error>(
                    "GetAllResourceIDs: TranslatorGetAllStrIds failed with status: 7015"));
    EXPECT_THAT(
        [&] { resource.GetSupportedLangs(); },
        ThrowsMessage<std::runtime_error>("GetSupportedLangs: TranslatorGetSupportedLangs failed with 7015"));
}

TEST_F(ModuleManagerTest, VersionsSkipModulesThatCannotAnswer)
{
    manager->SetModule(kModulePushBackend,
                       std::make_shared<ModuleHandle>(ModuleHandle{&FixedEntry<5000>, 0}));
    manager->SetModule(7, std::make_shared<ModuleHandle>(ModuleHandle{&StandIn::TranslatorEntry, 0}));
    EXPECT_EQ(resource.GetModuleVersionsText(), "1=2.0.35,7=1.0.0,18=1.0.0");

    std::vector<std::pair<std::uint64_t, std::string>> info{{5, "old"}};
    resource.GetModulesInfo(info);
    EXPECT_THAT(info, ElementsAre(std::pair<std::uint64_t, std::string>{0x100000540, "2.0.35 (stand-in)"},
                                  std::pair<std::uint64_t, std::string>{0xFFFFFFFFFFFFFFFF, "1.0.0 stand-in"},
                                  std::pair<std::uint64_t, std::string>{0x100000542, "1.0.0 stand-in"}));

    EXPECT_THAT(
        [&] { manager->GetModuleInfo(kModulePushBackend); },
        ThrowsMessage<std::runtime_error>("GetModuleInfo failed for module 25 with return code: 5000"));
    manager->SetModule(kModulePushBackend, std::make_shared<ModuleHandle>(ModuleHandle{&FixedEntry<0>, 0}));
    EXPECT_THAT(
        [&] { manager->GetModuleInfo(kModulePushBackend); },
        ThrowsMessage<std::runtime_error>("GetModuleInfo version is not filled for module 25 [version: "
                                          "nullptr, moduleType: nullptr, versionId: 0, build: 9, date: 0, "
                                          "time: 0]"));
    EXPECT_THAT([&] { manager->GetModuleInfo(40); },
                ThrowsMessage<std::runtime_error>("GetModuleInfo failed for module 40: no such module"));

    EXPECT_EQ(CModuleManagerResource(std::make_shared<CModuleManager>()).GetModuleVersionsText(), "");
    EXPECT_THAT(
        [] { CModuleManagerResource(nullptr); },
        ThrowsMessage<std::runtime_error>("CModuleManagerResource: Module manager is not initialized"));
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
