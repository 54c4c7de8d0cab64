/*
 * Checks what attaching a settings database does to the global product codes held by
 * CCEModuleManager. Each test chains a module manager, the view over it, the engine resource and
 * the settings object, then calls AttachDatabase with a database holding default ServerSettings.
 * One test has the signed modules loaded, so code 10000 must reach a live engine; the other has an
 * empty module manager, so the code is kept but the attach fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "kernel/confeng/CEModuleManager.h"
#include "kernel/confeng/ConfigEngineModuleResource.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/SettingsDatabase.h"
#include "kernel/testing/SignedModules.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Kernel::Common
{
namespace
{

using ::testing::ThrowsMessage;

/// The signed stand-in modules in a directory of the test's own, loaded.
std::shared_ptr<ModuleHost::CModuleManager> LoadSignedModules(const std::string& directory)
{
    Brix::Testing::InstallProjectScrambleKeyTable();
    Brix::Testing::InstallSignedModules(directory);
    ModuleHost::ModuleTrust trust;
    // The key is read as raw bytes, in the same way as the service reads its own key file at
    // start.
    std::ifstream key(Brix::Testing::SignedModulesRootKeyFile(), std::ios::binary);
    trust.rootKey.assign(std::istreambuf_iterator<char>(key), std::istreambuf_iterator<char>());
    trust.signer = Brix::Testing::SignedModulesSignerName();
    return std::make_shared<ModuleHost::CModuleManager>(directory, std::move(trust), nullptr);
}

TEST(GlobalProductCodeTest, AttachingTheDatabaseGivesTheEngineThePrivateCloudCodeOnce)
{
    Brix::Testing::CTempDirectory dir;
    dir.Dir("logs");
    const auto manager = LoadSignedModules((dir.Path() / "modules").string());
    const auto view = std::make_shared<CCEModuleManager>(manager);
    const auto engine = std::make_shared<CConfigEngineModuleResource>(view, "Server", nullptr);
    CServerConfigurationResourceImpl settings(
        std::make_shared<Brix::Testing::CTestInstallConfiguration>(dir.Path().string() + "/"));
    settings.SetConfigEngineResource(engine);

    auto database = std::make_shared<Brix::Testing::CSettingsDatabase>();
    database->mapper->Store(Brix::Common::DataDefinition::Settings::ServerSettings());
    // Taken before the attach, so that an engine started anew shows up as a different module
    // below.
    const auto before = manager->GetModule(ModuleHost::kModuleConfigEngine);
    settings.AttachDatabase(database);
    EXPECT_EQ(view->GetGlobalProductCodes(), std::set<std::uint32_t>{10000});
    // The engine was started anew to read the codes.
    const auto reloaded = manager->GetModule(ModuleHost::kModuleConfigEngine);
    EXPECT_NE(reloaded, before);

    // Neither a second attach nor adding the code by hand may start the engine again, because the
    // code is already in the set. The read count of 1 also shows that the second attach did not
    // fetch the settings again.
    settings.AttachDatabase(database);
    view->AddGlobalProductCode(true);
    EXPECT_EQ(manager->GetModule(ModuleHost::kModuleConfigEngine), reloaded);
    EXPECT_EQ(database->mapper->reads, 1);
}

TEST(GlobalProductCodeTest, AnEngineThatIsNotLoadedKeepsTheCodeAndFailsTheAttach)
{
    Brix::Testing::CTempDirectory dir;
    dir.Dir("logs");
    const auto view = std::make_shared<CCEModuleManager>(std::make_shared<ModuleHost::CModuleManager>());
    CServerConfigurationResourceImpl settings(
        std::make_shared<Brix::Testing::CTestInstallConfiguration>(dir.Path().string() + "/"));
    settings.SetConfigEngineResource(std::make_shared<CConfigEngineModuleResource>(view, "Server", nullptr));
    auto database = std::make_shared<Brix::Testing::CSettingsDatabase>();
    database->mapper->Store(Brix::Common::DataDefinition::Settings::ServerSettings());
    EXPECT_THAT([&] { settings.AttachDatabase(database); },
                ThrowsMessage<std::runtime_error>(
                    "SetConfengGlobalProductCodes is not supported. Confeng is not loaded."));
    // The code is in the set even though the attach threw, so it is recorded before the engine is
    // asked to take it. Adding it again must therefore not throw, although the engine is still not
    // loaded.
    EXPECT_EQ(view->GetGlobalProductCodes(), std::set<std::uint32_t>{10000});
    EXPECT_NO_THROW(view->AddGlobalProductCode(true));
}

}  // namespace
}  // namespace Brix::Kernel::Common
