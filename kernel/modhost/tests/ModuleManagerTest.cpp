#include "kernel/modhost/ModuleManager.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/modhost/ModuleManagerResource.h"
#include "kernel/modhost/standin/StandInModules.h"
#include "kernel/modhost/standin/StandInTranslator.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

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

/// A handle whose stand-in answers its information from an image.
ModuleHandlePtr ImageHandle(EntryFunction entry, const std::u16string& version)
{
    auto image = std::make_shared<ModuleImage>();
    image->version = version;
    auto handle = std::make_shared<ModuleHandle>();
    handle->entry = entry;
    handle->instance = reinterpret_cast<NativeWord>(image.get());
    handle->image = std::move(image);
    return handle;
}

class ModuleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager->SetModule(kModuleLoader, MakeModuleHandle(&LoaderEntry));
        manager->SetModule(kModuleTranslator, MakeModuleHandle(&StandIn::TranslatorEntry));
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
    manager->SetModule(kModulePushBackend, MakeModuleHandle(&FixedEntry<5000>));
    manager->SetModule(7, ImageHandle(&StandIn::TranslatorEntry, u"1.0.0 stand-in"));
    manager->SetModule(kModuleTranslator, ImageHandle(&StandIn::TranslatorEntry, u"1.0.0 stand-in"));
    EXPECT_EQ(resource.GetModuleVersionsText(), "1=2.0.35,18=1.0.0,7=1.0.0");

    std::vector<std::pair<std::uint64_t, std::string>> info{{5, "old"}};
    resource.GetModulesInfo(info);
    EXPECT_THAT(info,
                ElementsAre(std::pair<std::uint64_t, std::string>{0x100000540, "2.0.35 (stand-in)"},
                            std::pair<std::uint64_t, std::string>{0x100000542, "1.0.0 stand-in"},
                            std::pair<std::uint64_t, std::string>{0xFFFFFFFFFFFFFFFF, "1.0.0 stand-in"}));

    EXPECT_THAT(
        [&] { manager->GetModuleInfo(kModulePushBackend); },
        ThrowsMessage<std::runtime_error>("GetModuleInfo failed for module 25 with return code: 5000"));
    manager->SetModule(kModulePushBackend, MakeModuleHandle(&FixedEntry<0>));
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

namespace Brix::Kernel::ModuleHost
{
namespace
{

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A copy of the signed stand-in modules in a directory of its own.
class ModuleLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The files are scrambled with the installation's table.
        Brix::Testing::InstallProjectScrambleKeyTable();
        modules = fs::temp_directory_path() / ("modhost-" + std::to_string(::getpid()));
        fs::remove_all(modules);
        fs::copy(signedDir / "Modules", modules, fs::copy_options::recursive);
        trust.rootKey = ReadAll(signedDir / "root.pub");
        const auto signer = ReadAll(signedDir / "signer.txt");
        trust.signer.assign(signer.begin(), signer.end());
    }
    void TearDown() override { fs::remove_all(modules); }

    const fs::path signedDir = BRIX_SIGNED_MODULES_DIR;
    fs::path modules;
    ModuleTrust trust;
};

TEST_F(ModuleLoadingTest, LoadsTheSignedModulesAndReloadsAChangedOne)
{
    auto manager = std::make_shared<CModuleManager>(modules.string(), trust, nullptr);
    Common::CModuleManagerResource resource{manager};
    EXPECT_EQ(resource.GetModuleVersionsText(), "1=2.0.35,18=11.3.1,46=1.0.4,25=4.2.0,40=7.1.0");
    EXPECT_EQ(resource.GetLocalizedResource(1, StandIn::kLanguageEnglish), L"Server started");

    // Nothing changed on disk: nothing reloads and nobody is told.
    EXPECT_TRUE(manager->LoadModules(false, false).empty());
    EXPECT_TRUE(StandIn::UpdateNotices().empty());

    const auto oldTls = manager->GetModule(kModuleTls);
    fs::copy_file(signedDir / "next" / "46.dat", modules / "46" / kModuleFileName,
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(manager->LoadModules(false, false), std::set<std::uint32_t>{kModuleTls});
    EXPECT_EQ(resource.GetModuleVersionsText(), "1=2.0.35,18=11.3.1,46=1.0.5,25=4.2.0,40=7.1.0");
    using Notice = std::pair<std::string, std::vector<std::uint32_t>>;
    EXPECT_THAT(StandIn::UpdateNotices(), ElementsAre(Notice{"translator", {46}}, Notice{"tlsmodule", {46}},
                                                      Notice{"pushback", {46}}, Notice{"confeng", {46}}));
    // A caller that held the old instance keeps using it.
    EXPECT_EQ(oldTls->image->build, 500u);
}

TEST_F(ModuleLoadingTest, RefusedOrMissingFilesStopTheStart)
{
    fs::copy_file(signedDir / "refused" / "bad-crc.dat", modules / "18" / kModuleFileName,
                  fs::copy_options::overwrite_existing);
    EXPECT_THAT([&] { CModuleManager(modules.string(), trust, nullptr); },
                ThrowsMessage<std::runtime_error>(
                    "ModuleManager: Unable to load module MODULE_ID_TRANSLATOR. Reason: 6000"));
    fs::remove(modules / kModuleFileName);
    EXPECT_THAT([&] { CModuleManager(modules.string(), trust, nullptr); },
                ThrowsMessage<std::runtime_error>("ModuleManager: Unable to load Loader."));
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
