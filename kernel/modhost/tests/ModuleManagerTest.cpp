/*
 * Exercises the module manager and the resource object that wraps it, first with entry functions
 * set by hand and then with signed files loaded from a directory. In the first half a fixture puts
 * small scripted entries into a CModuleManager, and the tests read texts, versions and load
 * records through CModuleManagerResource. In the second half each test gets its own copy of the
 * modules, so it can overwrite files and watch what reloads, who is notified and in which order.
 * Update notices are kept outside the manager and are cleared before each loading test. A manager
 * built on a modules directory must be destroyed before the next one is built.
 */
#include "kernel/modhost/ModuleManager.h"

#include <unistd.h>

#include <cstring>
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
    // With status 0 only the build number is written, so the caller gets a success code with the
    // version pointer still unset. The 9 appears again in the error text that
    // VersionsSkipModulesThatCannotAnswer expects.
    if (command == 3022 && Status == 0)
    {
        *reinterpret_cast<std::uint32_t*>(build) = 9;
        static_cast<void>(version);
    }
    return Status;
}

// Answers only the information call, and takes the version pointer one argument earlier than
// FixedEntry does. The text is static because the caller receives its address and reads it after
// this function has returned.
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

/// A module whose load record reports `Used` bytes filled.
template <std::uint32_t Used>
std::uint32_t RecordEntry(std::uint32_t command, NativeWord, NativeWord record, NativeWord size, NativeWord,
                          NativeWord, NativeWord, NativeWord)
{
    // The record size must be exactly 104 bytes; any other command or size is answered as not
    // handled.
    if (command != 3038 || size != 104)
    {
        return kStatusNotHandled;
    }
    // The filled length goes to offset 20 and the text to offset 44. The text takes 16 bytes with
    // its terminating zero, so it ends at offset 60, well inside the 104-byte record.
    auto* bytes = reinterpret_cast<char*>(record);
    const std::uint32_t used = Used;
    std::memcpy(bytes + 20, &used, sizeof(used));
    std::strcpy(bytes + 44, "image at 0x1000");
    return 0;
}

/// A handle whose stand-in answers its information from an image.
ModuleHandlePtr ImageHandle(EntryFunction entry, const std::u16string& version)
{
    // The instance word is the raw address of the image, while handle->image owns it. The address
    // has to be taken before the shared pointer is moved, since get() on the moved-from pointer
    // would return null.
    auto image = std::make_shared<ModuleImage>();
    image->version = version;
    auto handle = std::make_shared<ModuleHandle>();
    handle->entry = entry;
    handle->instance = reinterpret_cast<NativeWord>(image.get());
    handle->image = std::move(image);
    return handle;
}

// Works without a modules directory: modules exist only where SetModule puts them. Loader and
// translator are set for every test, and tests replace or remove them as needed.
class ModuleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager->SetModule(kModuleLoader, MakeModuleHandle(&LoaderEntry));
        manager->SetModule(kModuleTranslator, MakeModuleHandle(&StandIn::TranslatorEntry));
    }

    std::shared_ptr<CModuleManager> manager = std::make_shared<CModuleManager>();
    // Declared after manager because members are initialized in declaration order and this one is
    // built from it.
    CModuleManagerResource resource{manager};
};

TEST_F(ModuleManagerTest, LocalizedTextsAndMarkers)
{
    EXPECT_EQ(resource.GetLocalizedResource(1, StandIn::kLanguageGerman), L"Server gestartet");
    EXPECT_EQ(resource.GetLocalizedResource(2, StandIn::kLanguageEnglish), L"Ok");
    // An unknown id or language does not throw; the caller gets a marker text holding the
    // offending number in hexadecimal.
    EXPECT_EQ(resource.GetLocalizedResource(0x1abc, StandIn::kLanguageEnglish),
              L"<resource-not-found-0x1abc>");
    EXPECT_EQ(resource.GetLocalizedResource(1, 0x40c), L"<not-supported-locale-0x40c>");
    EXPECT_EQ(resource.GetLocalizedResource(0xFFFFFFFF, StandIn::kLanguageEnglish), L"");

    // Id 0xFFFFFFFF still gives an empty text with the translator removed, so it does not depend
    // on the module. An ordinary id now throws with status 7015.
    manager->SetModule(kModuleTranslator, nullptr);
    EXPECT_EQ(resource.GetLocalizedResource(0xFFFFFFFF, StandIn::kLanguageEnglish), L"");
    EXPECT_THAT([&] { resource.GetLocalizedResource(1, StandIn::kLanguageEnglish); },
                ThrowsMessage<std::runtime_error>(
                    "GetLocalizedResource: TranslatorGetString2 failed with status: 7015"));
}

TEST_F(ModuleManagerTest, TranslatorListsAndQueries)
{
    // The 77 is there to show that ids are appended to the caller's vector and earlier content is
    // kept.
    std::vector<std::uint64_t> ids{77};
    resource.GetAllResourceIDs(ids);
    EXPECT_THAT(ids, ElementsAre(77, 1, 2, 0xFFFFFFFF));
    EXPECT_THAT(resource.GetSupportedLangs(),
                ElementsAre(StandIn::kLanguageGerman, StandIn::kLanguageEnglish));

    std::uint64_t value = 0x100000000;
    EXPECT_FALSE(resource.TranslatorQuery(7, value));
    // The first call turns 1 into 3 and reports a change. The second starts from 3, finds nothing
    // different and returns false, so the return value means "changed" and not "succeeded".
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

TEST_F(ModuleManagerTest, LoadRecordsLeaveOutRecordsTooShortToUse)
{
    // These two entries differ by one byte around the limit: a record reporting 104 bytes filled
    // is listed, one reporting 103 is dropped.
    manager->SetModule(kModuleTls, MakeModuleHandle(&RecordEntry<104>));
    manager->SetModule(kModulePushBackend, MakeModuleHandle(&RecordEntry<103>));
    // Without a modules directory there is no loader instance: its entry
    // stays, empty; the translator without an image has no record.
    EXPECT_THAT(resource.GetModuleLoadRecords(),
                ElementsAre(std::pair<std::uint64_t, std::string>{1, ""},
                            std::pair<std::uint64_t, std::string>{46, "image at 0x1000"}));
}

TEST_F(ModuleManagerTest, VersionsSkipModulesThatCannotAnswer)
{
    // Status 5000 on the information call keeps module 25 out of both the version text and the
    // info list, without an exception reaching the caller.
    manager->SetModule(kModulePushBackend, MakeModuleHandle(&FixedEntry<5000>));
    manager->SetModule(7, ImageHandle(&StandIn::TranslatorEntry, u"1.0.0 stand-in"));
    manager->SetModule(kModuleTranslator, ImageHandle(&StandIn::TranslatorEntry, u"1.0.0 stand-in"));
    EXPECT_EQ(resource.GetModuleVersionsText(), "1=2.0.35,18=1.0.0,7=1.0.0");

    // Unlike GetAllResourceIDs, this call replaces what the vector held, so the {5, "old"} entry
    // is gone afterwards. Module 7 is listed under an id with all bits set, while loader and
    // translator get ids of their own.
    std::vector<std::pair<std::uint64_t, std::string>> info{{5, "old"}};
    resource.GetModulesInfo(info);
    EXPECT_THAT(info,
                ElementsAre(std::pair<std::uint64_t, std::string>{0x100000540, "2.0.35 (stand-in)"},
                            std::pair<std::uint64_t, std::string>{0x100000542, "1.0.0 stand-in"},
                            std::pair<std::uint64_t, std::string>{0xFFFFFFFFFFFFFFFF, "1.0.0 stand-in"}));

    // Asking for a single module reports the failure that the list functions above pass over.
    EXPECT_THAT(
        [&] { manager->GetModuleInfo(kModulePushBackend); },
        ThrowsMessage<std::runtime_error>("GetModuleInfo failed for module 25 with return code: 5000"));
    // A success status is not enough: without a version text the answer counts as a failure, and
    // the message lists every field as received, including build 9.
    manager->SetModule(kModulePushBackend, MakeModuleHandle(&FixedEntry<0>));
    EXPECT_THAT(
        [&] { manager->GetModuleInfo(kModulePushBackend); },
        ThrowsMessage<std::runtime_error>("GetModuleInfo version is not filled for module 25 [version: "
                                          "nullptr, moduleType: nullptr, versionId: 0, build: 9, date: 0, "
                                          "time: 0]"));
    EXPECT_THAT([&] { manager->GetModuleInfo(40); },
                ThrowsMessage<std::runtime_error>("GetModuleInfo failed for module 40: no such module"));

    // A manager without modules gives an empty text, but a null manager is rejected in the
    // constructor.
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
        // The process id keeps test processes running at the same time out of each other's
        // directory. Whatever an earlier process with the same id left behind is removed before
        // the copy.
        modules = fs::temp_directory_path() / ("modhost-" + std::to_string(::getpid()));
        fs::remove_all(modules);
        fs::copy(signedDir / "Modules", modules, fs::copy_options::recursive);
        trust.rootKey = ReadAll(signedDir / "root.pub");
        const auto signer = ReadAll(signedDir / "signer.txt");
        trust.signer.assign(signer.begin(), signer.end());
        // The notices outlive a single test, so without this the counts below would include those
        // of earlier tests.
        StandIn::ClearUpdateNotices();
    }
    void TearDown() override { fs::remove_all(modules); }

    const fs::path signedDir = BRIX_SIGNED_MODULES_DIR;
    fs::path modules;
    ModuleTrust trust;
};

TEST_F(ModuleLoadingTest, LoadsTheSignedModulesAndReloadsAChangedOne)
{
    // The constructor already loads the modules, so versions and texts are available with no
    // further call.
    auto manager = std::make_shared<CModuleManager>(modules.string(), trust, nullptr);
    Common::CModuleManagerResource resource{manager};
    EXPECT_EQ(resource.GetModuleVersionsText(), "1=2.0.35,18=11.3.1,46=1.0.4,25=4.2.0,40=7.1.0");
    EXPECT_EQ(resource.GetLocalizedResource(1, StandIn::kLanguageEnglish), L"Server started");

    // Nothing changed on disk: nothing reloads and nobody is told.
    EXPECT_TRUE(manager->LoadModules(false, false).empty());
    EXPECT_TRUE(StandIn::UpdateNotices().empty());

    // Holding this handle across the reload keeps the previous instance alive, while the manager
    // moves on from 1.0.4 to 1.0.5.
    const auto oldTls = manager->GetModule(kModuleTls);
    fs::copy_file(signedDir / "next" / "46.dat", modules / "46" / kModuleFileName,
                  fs::copy_options::overwrite_existing);
    // The returned set names the modules that were reloaded, here only the one whose file was
    // overwritten.
    EXPECT_EQ(manager->LoadModules(false, false), std::set<std::uint32_t>{kModuleTls});
    EXPECT_EQ(resource.GetModuleVersionsText(), "1=2.0.35,18=11.3.1,46=1.0.5,25=4.2.0,40=7.1.0");
    using Notice = std::pair<std::string, std::vector<std::uint32_t>>;
    // The four modules besides the loader are all told that 46 changed, including the reloaded
    // module itself.
    EXPECT_THAT(StandIn::UpdateNotices(), ElementsAre(Notice{"translator", {46}}, Notice{"tlsmodule", {46}},
                                                      Notice{"pushback", {46}}, Notice{"confeng", {46}}));
    // A caller that held the old instance keeps using it.
    EXPECT_EQ(oldTls->image->build, 500u);
}

/// Keeps what the module manager resource hands to its load-record listener.
class CRecordingCrashDumpHandler : public Products::Common::Brix::CrashDump::CDummyCrashDumpHandler
{
public:
    // Copies each delivery, so a test can compare successive calls after the resource has moved
    // on.
    void SetInfoLines(const std::string& key,
                      const std::vector<Products::Common::Brix::CrashDump::CrashInfoLine>& lines) override
    {
        calls.emplace_back(key, lines);
    }
    std::vector<std::pair<std::string, std::vector<Products::Common::Brix::CrashDump::CrashInfoLine>>> calls;
};

TEST_F(ModuleLoadingTest, ReloadThroughTheResourceTellsTlsSubscribersFirstAndTheListenerAfter)
{
    auto manager = std::make_shared<CModuleManager>(modules.string(), trust, nullptr);
    Common::CModuleManagerResource resource{manager};
    CRecordingCrashDumpHandler listener;
    // Setting the listener delivers the current records at once, so one call is already recorded
    // before any reload.
    resource.SetLoadRecordListener(&listener);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, "CCommonCoreModule::CModuleManagerResource");
    std::vector<std::uint64_t> numbers;
    for (const auto& line : listener.calls[0].second)
    {
        numbers.push_back(line.value);
    }
    EXPECT_THAT(numbers, ElementsAre(1, 18, 46, 25, 40));
    // rfind with position 0 matches only at the start of the text, which makes it a prefix test.
    // The address after "0x" differs between runs and is left out.
    EXPECT_EQ(listener.calls[0].second[0].text.rfind("loader build ", 0), 0u);
    EXPECT_EQ(listener.calls[0].second[2].text.rfind("tlsmodule build 500 at 0x", 0), 0u);

    // The subscriber stores how many notices exist at the moment it runs. A stored 0 therefore
    // proves that it ran before the modules were told.
    std::vector<std::size_t> noticesSeenBySubscriber;
    auto connection = manager->ConnectTlsModuleReloaded(
        [&] { noticesSeenBySubscriber.push_back(StandIn::UpdateNotices().size()); });
    // The listener gets its records again even when nothing was reloaded, which raises the count
    // to 2, while the subscriber stays silent.
    resource.ReloadModules();  // nothing changed
    EXPECT_TRUE(noticesSeenBySubscriber.empty());
    EXPECT_EQ(listener.calls.size(), 2u);

    fs::copy_file(signedDir / "next" / "46.dat", modules / "46" / kModuleFileName,
                  fs::copy_options::overwrite_existing);
    fs::copy_file(signedDir / "next" / "18.dat", modules / "18" / kModuleFileName,
                  fs::copy_options::overwrite_existing);
    // Two files changed, yet the subscriber runs once and there are four notices, not eight: the
    // changes are gathered into one notice per module, naming both 18 and 46.
    resource.ReloadModules();
    EXPECT_THAT(noticesSeenBySubscriber, ElementsAre(0u));
    EXPECT_EQ(StandIn::UpdateNotices().size(), 4u);
    EXPECT_THAT(StandIn::UpdateNotices()[0].second, ::testing::UnorderedElementsAre(18, 46));
    ASSERT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[2].second[2].text.rfind("tlsmodule build 501 at 0x", 0), 0u);

    // Disconnecting comes first so that the forced reload, which includes the TLS module, cannot
    // add a second entry to noticesSeenBySubscriber.
    Products::Common::Signals::Disconnect(connection, true);
    EXPECT_EQ(manager->ReloadModules(true).size(), 4u);  // forced: every module again
    EXPECT_THAT(noticesSeenBySubscriber, ElementsAre(0u));
}

TEST_F(ModuleLoadingTest, ASecondManagerIsRefusedAndTheFirstKeepsWorking)
{
    auto manager = std::make_shared<CModuleManager>(modules.string(), trust, nullptr);
    // The refused construction must not disturb the claim held by the first manager, which still
    // answers below. Once the last reference to it is dropped, a new manager can be built.
    EXPECT_THAT([&] { CModuleManager(modules.string(), trust, nullptr); },
                ThrowsMessage<std::runtime_error>("Multiple instances of ModuleManager are not supported."));
    EXPECT_EQ(manager->GetModuleInfo(kModuleTranslator).version, "11.3.1 stand-in");
    manager.reset();
    EXPECT_NO_THROW(CModuleManager(modules.string(), trust, nullptr));
}

TEST_F(ModuleLoadingTest, FreshLoaderInstancesComeFromTheVerifiedFile)
{
    auto manager = std::make_shared<CModuleManager>(modules.string(), trust, nullptr);
    // The handle is a new instance, not the one the manager holds for its own use. CloseLoader
    // empties the caller's pointer as well as closing the instance.
    auto [loader, entry] = manager->OpenLoader();
    ASSERT_TRUE(loader);
    EXPECT_NE(loader, manager->GetModule(kModuleLoader));
    EXPECT_EQ(entry, loader->entry);
    manager->CloseLoader(loader);
    EXPECT_FALSE(loader);

    // OpenLoader reads the file again on each call, so replacing it affects a manager that is
    // already running. The result is an empty handle, not an exception, as it is for a manager
    // with no directory.
    fs::copy_file(signedDir / "refused" / "other-signer.dat", modules / kModuleFileName,
                  fs::copy_options::overwrite_existing);
    EXPECT_FALSE(manager->OpenLoader().first);
    EXPECT_FALSE(CModuleManager().OpenLoader().first);
    // A loader file that no longer verifies leaves the loader out of the
    // versions; the modules still answer.
    EXPECT_EQ(Common::CModuleManagerResource(manager).GetModuleVersionsText(),
              "18=11.3.1,46=1.0.4,25=4.2.0,40=7.1.0");
    EXPECT_THAT([&] { manager->GetLoaderInfo(); },
                ThrowsMessage<std::runtime_error>(
                    "GetLoaderInfo version is not filled for loader [version: nullptr, build: 0]"));
}

TEST_F(ModuleLoadingTest, RefusedOrMissingFilesStopTheStart)
{
    fs::copy_file(signedDir / "refused" / "bad-crc.dat", modules / "18" / kModuleFileName,
                  fs::copy_options::overwrite_existing);
    EXPECT_THAT([&] { CModuleManager(modules.string(), trust, nullptr); },
                ThrowsMessage<std::runtime_error>(
                    "ModuleManager: Unable to load module MODULE_ID_TRANSLATOR. Reason: 6000"));
    // The damaged file for module 18 is still in place, yet the message now names the loader, so
    // the loader is loaded before the modules. Getting this message also shows that the failed
    // construction above did not keep the single-manager claim.
    fs::remove(modules / kModuleFileName);
    EXPECT_THAT([&] { CModuleManager(modules.string(), trust, nullptr); },
                ThrowsMessage<std::runtime_error>("ModuleManager: Unable to load Loader."));
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
