#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/core/CommonCoreModule.h"
#include "kernel/crashdump/CrashDumpHandler.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/StartupConfiguration.h"
#include "kernel/tests/TempDirectory.h"
#include "kernel/tests/TestMessages.h"

using namespace Brix::Kernel::Tests;
using Brix::Common::Kernel::IModule;
using Brix::Common::Kernel::ResourceType;
using Brix::Common::Library::Service::CResourceCollection;
using Brix::Common::TraceLog::LoggersModuleState;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace
{

// Collects the payload of every line the kernel writes.
class CCaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(mutex_);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        m_lines.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        m_lines.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

class CTestInstallConfiguration : public Brix::Common::Kernel::IInstallConfigurationResource
{
public:
    explicit CTestInstallConfiguration(std::string root) : m_root(std::move(root)) {}
    std::string GetProductLine() const override { return "Telvane"; }
    std::string GetProgramDataDirectory() const override { return m_root + "data/"; }
    std::string GetProductName() const override { return "Server"; }
    std::string GetProductVersion() const override { return "13.1.550.0"; }
    std::string GetProductConfigurationDirectory() const override { return m_root + "etc/"; }
    std::string GetProgramLogsDirectory() const override { return m_root + "logs/"; }
    std::string GetTempDirectory() const override { return "/tmp/"; }
    std::string GetUserLogsDirectory() const override { return m_root + "logs/"; }
    std::string GetProgramLibraryDirectory() const override { return m_root + "lib/"; }
    std::string GetProgramVarnUpdatableModulesDirectory() const override { return m_root + "data/Modules/"; }
    std::string GetCrashDumpsDirectory() const override { return m_root + "data/Dumps/"; }
    std::string GetProductInstanceID() const override { return "3f1c7c1e-6a4b-4c57-9a3c-0d9a5f0b2e11"; }
    std::string GetLocale() const override { return "en_US"; }
    std::string GetConfiguredLocale() const override { return "en-US"; }
    std::int32_t GetProductType() const override { return 3; }
    std::int32_t GetProductFlags() const override { return 0; }
    std::string GetMicroserviceUuid() const override { return GetProductInstanceID(); }
    ResourceType GetResourceType() const override { return ResourceType::InstallConfiguration; }

private:
    std::string m_root;
};

class CTestStartupConfiguration : public Brix::Common::Kernel::IStartupConfigurationResource
{
public:
    Brix::Common::Kernel::DatabaseType GetDatabaseType() const override
    {
        return Brix::Common::Kernel::DatabaseType::MySqlOdbc;
    }
    std::string GetDatabaseConnectionString() const override { return "DSN=test"; }
    ResourceType GetResourceType() const override { return ResourceType::StartupConfiguration; }
};

// A module that records every life-cycle call in a shared journal.
class CTestModule : public IModule
{
public:
    CTestModule(std::string name, std::shared_ptr<std::vector<std::string>> journal)
        : m_name(std::move(name)), m_journal(std::move(journal))
    {
    }

    void Initialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override
    {
        Record("Initialize");
        // The kernel's resources exist before any module initialises.
        EXPECT_TRUE(resources->Contains(ResourceType::Bus));
        EXPECT_TRUE(resources->Contains(ResourceType::IdGenerator));
        EXPECT_TRUE(resources->Contains(ResourceType::StartupConfiguration));
        if (failInitialize)
        {
            throw std::runtime_error(m_name + " cannot initialise");
        }
    }
    void Start() override
    {
        Record("Start");
        if (failStart)
        {
            throw std::runtime_error(m_name + " cannot start");
        }
    }
    void PrepareStop() override { Record("PrepareStop"); }
    bool Stop(bool force) override
    {
        Record(force ? "ForceStop" : "Stop");
        if (refusals > 0)
        {
            --refusals;
            return false;
        }
        return true;
    }
    std::string GetName() const override { return m_name; }

    bool failInitialize = false;
    bool failStart = false;
    int refusals = 0;

private:
    void Record(const std::string& what) { m_journal->push_back(what + " " + m_name); }

    std::string m_name;
    std::shared_ptr<std::vector<std::string>> m_journal;
};

class CTestKernel : public Brix::Kernel::Common::CCommonCoreModule
{
public:
    std::string GetName() const override { return "Kernel"; }
    ModuleList modules;

protected:
    void GetModuleList(ModuleList& list) override { list.insert(list.end(), modules.begin(), modules.end()); }
    std::shared_ptr<Brix::Common::Kernel::IStartupConfigurationResource> CreateStartupConfiguration(
        const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>&) override
    {
        return std::make_shared<CTestStartupConfiguration>();
    }
};

class CoreModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Brix::Common::TraceLog::TraceLogSettings settings;
        settings.traceLogFile = (m_dir.Path() / "trace.log").string();
        LoggersModuleState::InitializeLoggers(settings);
        LoggersModuleState::GetLoggerForScope(Brix::Common::TraceLog::LoggerScope::Common)->sinks().push_back(m_sink);
        m_resources->Add(std::make_shared<CTestInstallConfiguration>(m_dir.Path().string() + "/"), false);
        m_kernel = std::make_shared<CTestKernel>();
    }
    void TearDown() override
    {
        m_kernel.reset();
        LoggersModuleState::ReinitializeSharedData();
    }

    std::shared_ptr<CTestModule> AddModule(const std::string& name)
    {
        auto module = std::make_shared<CTestModule>(name, m_journal);
        m_kernel->modules.emplace_back(name, [module] { return module; });
        return module;
    }

    // Lines of the kernel log that contain `part`, in order.
    std::vector<std::string> LinesWith(const std::string& part)
    {
        std::vector<std::string> found;
        for (const auto& line : m_sink->Lines())
        {
            if (line.find(part) != std::string::npos)
            {
                found.push_back(line);
            }
        }
        return found;
    }

    CTempDirectory m_dir;
    std::shared_ptr<CCaptureSink> m_sink = std::make_shared<CCaptureSink>();
    std::shared_ptr<CResourceCollection> m_resources = std::make_shared<CResourceCollection>();
    std::shared_ptr<std::vector<std::string>> m_journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<CTestKernel> m_kernel;
    Products::Common::Brix::CrashDump::CDummyCrashDumpHandler m_handler;
};

}  // namespace

TEST_F(CoreModuleTest, InitialisesAndStartsInListOrderAndStopsInReverse)
{
    AddModule("A");
    AddModule("B");
    AddModule("C");
    m_kernel->Load(m_resources, &m_handler);
    m_kernel->Start();
    m_kernel->PrepareStop();
    EXPECT_TRUE(m_kernel->Stop(false));
    EXPECT_THAT(*m_journal, ElementsAreArray({"Initialize A", "Initialize B", "Initialize C", "Start A", "Start B",
                                              "Start C", "PrepareStop C", "PrepareStop B", "PrepareStop A",
                                              "Stop C", "Stop B", "Stop A"}));
    EXPECT_THAT(LinesWith("Initializing module"),
                ElementsAre("Initializing module A", "Initializing module B", "Initializing module C"));
    EXPECT_THAT(LinesWith("Unloading module"),
                ElementsAre("Unloading module: C", "Unloading module: B", "Unloading module: A"));
    EXPECT_THAT(LinesWith("Initialized module A"), ElementsAre(HasSubstr("initialization took")));
}

TEST_F(CoreModuleTest, EmptyFactoryResultIsSkippedSilently)
{
    AddModule("A");
    m_kernel->modules.emplace_back("Missing", [] { return Brix::Common::Kernel::IModulePtr(); });
    AddModule("C");
    m_kernel->Load(m_resources, &m_handler);
    m_kernel->Start();
    m_kernel->PrepareStop();
    EXPECT_TRUE(m_kernel->Stop(false));
    EXPECT_EQ(m_journal->size(), 8u);
    for (const auto& line : m_sink->Lines())
    {
        EXPECT_THAT(line, testing::Not(HasSubstr("Missing")));
    }
}

TEST_F(CoreModuleTest, EntryWithoutFactoryFails)
{
    m_kernel->modules.emplace_back("Broken", nullptr);
    EXPECT_THROW(m_kernel->Load(m_resources, &m_handler), std::bad_function_call);
}

TEST_F(CoreModuleTest, EmptyListStillCompletesEveryStep)
{
    m_kernel->Load(m_resources, &m_handler);
    m_kernel->Start();
    EXPECT_THAT(LinesWith("Initialization of modules took"), testing::SizeIs(1));
    const auto before = LinesWith("Used memory before modules start-up is ");
    const auto after = LinesWith("Used memory after modules start-up is ");
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0].substr(before[0].rfind(" is ")), after[0].substr(after[0].rfind(" is ")));
    EXPECT_TRUE(m_kernel->Stop(false));
}

TEST_F(CoreModuleTest, RefusedStopRestartsTheStoppedModules)
{
    AddModule("A");
    auto b = AddModule("B");
    AddModule("C");
    b->refusals = 1;
    m_kernel->Load(m_resources, &m_handler);
    m_kernel->Start();
    m_journal->clear();
    m_sink->Clear();

    EXPECT_FALSE(m_kernel->Stop(false));
    EXPECT_THAT(*m_journal, ElementsAre("Stop C", "Stop B", "Start C"));
    EXPECT_THAT(m_sink->Lines(), testing::IsSupersetOf({"Stopping module: C", "Stopping module: B",
                                                         "Stop was not possible: B", "Restarting module: C"}));
    m_journal->clear();
    EXPECT_TRUE(m_kernel->Stop(false));
    EXPECT_THAT(*m_journal, ElementsAre("Stop C", "Stop B", "Stop A"));
}

TEST_F(CoreModuleTest, ForcedStopAlwaysSucceedsAndDropsEveryModule)
{
    AddModule("A");
    auto b = AddModule("B");
    AddModule("C");
    b->refusals = 10;
    m_kernel->Load(m_resources, &m_handler);
    m_kernel->Start();
    m_journal->clear();
    EXPECT_TRUE(m_kernel->Stop(true));
    EXPECT_THAT(*m_journal, ElementsAre("ForceStop C", "ForceStop B"));
    EXPECT_THAT(LinesWith("Unloading module"), testing::SizeIs(3));
    // A later attempt walks nothing.
    m_journal->clear();
    EXPECT_TRUE(m_kernel->Stop(false));
    EXPECT_TRUE(m_journal->empty());
}

TEST_F(CoreModuleTest, MessagesLeftOnTheBusRefuseANonForcedStop)
{
    AddModule("A");
    AddModule("B");
    m_kernel->Load(m_resources, &m_handler);
    auto bus = m_resources->GetResourceAs<Brix::Kernel::Common::CBus>(ResourceType::Bus);
    auto inbox = std::make_shared<CRecordingSubscriber>();
    bus->Subscribe(inbox, Type(700));
    m_kernel->Start();
    bus->SendMessage(std::make_shared<CTestMessage>(Type(700)), nullptr);
    m_journal->clear();

    EXPECT_FALSE(m_kernel->Stop(false));
    EXPECT_THAT(LinesWith("Bus is not empty."), testing::SizeIs(1));
    EXPECT_THAT(*m_journal, ElementsAre("Stop B", "Stop A", "Start A", "Start B"));
    inbox->Clear();
    EXPECT_TRUE(m_kernel->Stop(false));
}

TEST_F(CoreModuleTest, KernelModulesStartedReachesSubscribers)
{
    m_kernel->Load(m_resources, &m_handler);
    auto bus = m_resources->GetResourceAs<Brix::Kernel::Common::CBus>(ResourceType::Bus);
    auto inbox = std::make_shared<CRecordingSubscriber>();
    bus->Subscribe(inbox, Type(34));
    m_kernel->Start();
    ASSERT_EQ(inbox->Messages().size(), 1u);
    EXPECT_EQ(inbox->Messages()[0]->GetTypeName(), "KernelModulesStarted");
    inbox->Clear();
}

TEST_F(CoreModuleTest, FailingInitialiseKeepsTheEarlierModulesUnstarted)
{
    AddModule("A");
    AddModule("B")->failInitialize = true;
    AddModule("C");
    EXPECT_THROW(m_kernel->Load(m_resources, &m_handler), std::runtime_error);
    EXPECT_THAT(*m_journal, ElementsAre("Initialize A", "Initialize B"));
    m_kernel.reset();
    EXPECT_THAT(LinesWith("Unloading module"), ElementsAre("Unloading module: A"));
}

TEST_F(CoreModuleTest, FailingStartLeavesTheStartedOnesToStop)
{
    AddModule("A");
    AddModule("B")->failStart = true;
    AddModule("C");
    m_kernel->Load(m_resources, &m_handler);
    EXPECT_THROW(m_kernel->Start(), std::runtime_error);
    m_journal->clear();
    m_kernel->PrepareStop();
    EXPECT_TRUE(m_kernel->Stop(false));
    EXPECT_THAT(*m_journal, ElementsAre("PrepareStop A", "Stop A"));
}

TEST_F(CoreModuleTest, LoadPreparesPrivateDumpDirectoriesAndLogsTheInstallation)
{
    m_kernel->Load(m_resources, &m_handler);
    const auto dumps = m_dir.Path() / "data" / "Dumps";
    for (const auto& directory : {dumps, dumps / "Local"})
    {
        ASSERT_TRUE(std::filesystem::is_directory(directory)) << directory;
        EXPECT_EQ(std::filesystem::status(directory).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    EXPECT_THAT(LinesWith("Skipping crash dumps sending (disabled in configuration)"), testing::SizeIs(1));
    EXPECT_THAT(LinesWith("InstallConfiguration: "), testing::SizeIs(11));
    EXPECT_THAT(LinesWith("Local time is "), testing::SizeIs(1));
}

TEST_F(CoreModuleTest, OldCrashDumpsAreRemovedWhenSendingIsOff)
{
    const auto local = m_dir.Path() / "data" / "Dumps" / "Local";
    std::filesystem::create_directories(local);
    const auto oldDump = local / "old.dmp";
    const auto newDump = local / "new.dmp";
    std::ofstream(oldDump) << "x";
    std::ofstream(newDump) << "x";
    std::filesystem::last_write_time(oldDump,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31));
    m_kernel->Load(m_resources, &m_handler);
    EXPECT_FALSE(std::filesystem::exists(oldDump));
    EXPECT_TRUE(std::filesystem::exists(newDump));
    EXPECT_THAT(LinesWith("Successfully removed old file"), testing::SizeIs(1));
}
