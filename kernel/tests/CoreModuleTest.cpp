#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "infrastructure/crashdump/CrashDumpHandler.h"
#include "infrastructure/crashreport/testing/CrashReportStandIn.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/testing/TestServers.h"
#include "infrastructure/net/testing/TlsLibraryProbe.h"
#include "infrastructure/platform/MachineIdentifier.h"
#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/core/CommonCoreModule.h"
#include "kernel/core/CoreModule.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/interfaces/StartupConfiguration.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/SettingsDatabase.h"
#include "kernel/testing/SignedModules.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestMessages.h"
#include "messages/base/WriteControl.h"
#include "messages/logs/EventLogReceived.h"

using namespace Brix::Testing;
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
    // Takes the mutex that base_sink holds around sink_it_ and returns a copy, so a test can walk
    // the lines while another thread, such as the crash dump sender, goes on logging.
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
    // base_sink already holds mutex_ here, and locking this non-recursive mutex again would hang.
    // The payload is a view that is valid only during the call, so it is copied. It excludes time
    // stamp and level, which lets the tests compare whole lines.
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        m_lines.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

// Answers fixed values, so a CTestKernel can load without a StartupConfiguration.ini; the tests of
// the server's core module have to write that file.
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

    // Journals the call before it can throw, so a failing module still leaves its "Initialize"
    // entry. The resource checks are non-fatal expectations: a missing resource fails the test but
    // lets the load go on.
    void Initialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override
    {
        Record("Initialize");
        // The kernel's resources exist before any module initialises.
        EXPECT_TRUE(resources->HasResource(ResourceType::Bus));
        EXPECT_TRUE(resources->HasResource(ResourceType::IdGenerator));
        EXPECT_TRUE(resources->HasResource(ResourceType::StartupConfiguration));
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
    // Counts refusals down: with refusals = 1 the first call answers false and the second true,
    // and both are journalled. `force` changes only the journal text, so a forced stop can be
    // refused as well.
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

    // Tests set these three fields through the pointer that AddModule returns. The factory hands
    // the kernel the same object, so the kernel meets the changed behaviour.
    bool failInitialize = false;
    bool failStart = false;
    int refusals = 0;

private:
    void Record(const std::string& what) { m_journal->push_back(what + " " + m_name); }

    std::string m_name;
    std::shared_ptr<std::vector<std::string>> m_journal;
};

// A server configuration whose trace level the test chooses.
class CFixedLevelConfiguration : public Brix::Kernel::CServerConfigurationResourceImpl
{
public:
    explicit CFixedLevelConfiguration(int level)
        : CServerConfigurationResourceImpl(std::make_shared<CTestInstallConfiguration>()), m_level(level)
    {
    }
    // Does nothing, so a database in the collection leaves this configuration on its fixed
    // answers.
    void AttachDatabase(const Brix::Common::Kernel::IResourcePtr&) override {}
    int GetTraceLogVerbosity() const override { return m_level; }
    // With telemetry off, Load logs that sending is skipped instead of starting the sender thread.
    // Tests that need the thread override this answer.
    bool IsTelemetryEnabled() const override { return false; }

private:
    int m_level;
};

// A resource of type 10 that is not a server configuration.
class CPlainConfiguration : public Brix::Common::Kernel::IConfigurationResource
{
public:
    ResourceType GetResourceType() const override { return ResourceType::ServerConfiguration; }
};

// Fills the hooks of the common core module from public fields, so a test describes a kernel by
// assigning to them. They must be set before Load, which asks for the module list and adds the
// configuration to the resources.
class CTestKernel : public Brix::Kernel::Common::CCommonCoreModule
{
public:
    std::string GetName() const override { return "Kernel"; }
    using CCommonCoreModule::ApplyTraceLevel;
    ModuleList modules;
    // Added as the server configuration (type 10) unless empty; the default
    // answers information.
    std::shared_ptr<Brix::Common::Kernel::IConfigurationResource> configuration =
        std::make_shared<CFixedLevelConfiguration>(2);

protected:
    void GetModuleList(ModuleList& list) override { list.insert(list.end(), modules.begin(), modules.end()); }
    std::shared_ptr<Brix::Common::Kernel::IStartupConfigurationResource> CreateStartupConfiguration(
        const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>&) override
    {
        return std::make_shared<CTestStartupConfiguration>();
    }
    void InitializeAdditionalResources(const CResourceCollectionPtr& resources) override
    {
        // A null configuration leaves type 10 out of the collection altogether, which the kernel
        // treats differently from a type 10 resource of the wrong class.
        if (configuration)
        {
            resources->AddResource(configuration, false);
        }
    }
};

class CoreModuleTest : public testing::Test
{
protected:
    // Initialises the loggers first, because the capture sink can be attached only to an existing
    // logger and must be there before a kernel logs. The root is passed with a trailing slash; the
    // tests expect module paths of the form root, slash, "data/Modules/".
    void SetUp() override
    {
        Brix::Common::TraceLog::TraceLogSettings settings;
        settings.traceLogFile = (m_dir.Path() / "trace.log").string();
        LoggersModuleState::InitializeLoggers(settings);
        LoggersModuleState::GetLoggerForScope(Brix::Common::TraceLog::LoggerScope::Common)
            ->sinks()
            .push_back(m_sink);
        m_resources->AddResource(std::make_shared<CTestInstallConfiguration>(m_dir.Path().string() + "/"),
                                 false);
        InstallSignedModules(m_dir.Path().string() + "/data/Modules/");
        m_kernel = std::make_shared<CTestKernel>();
    }
    // Releases the kernel while this test's loggers are still set up, because a kernel that goes
    // away with modules still loaded logs an "Unloading module" line for them.
    void TearDown() override
    {
        m_kernel.reset();
        LoggersModuleState::ReinitializeSharedData();
    }

    // The factory captures the shared pointer and returns the same object on every call, so the
    // caller can keep steering the module it added. The order of the AddModule calls is the order
    // of the kernel's list.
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
        // Lines() returns a copy that lives until the loop ends, so lines logged during the search
        // are not seen.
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
    // Load receives only the address of this handler. As the last member it is destroyed first, so
    // it is the reset in TearDown that makes the kernel go before the handler.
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
    // Three modules times four calls give twelve entries. PrepareStop and Stop both walk
    // backwards, and PrepareStop has reached every module before the first Stop is called.
    EXPECT_THAT(*m_journal, ElementsAreArray({"Initialize A", "Initialize B", "Initialize C", "Start A",
                                              "Start B", "Start C", "PrepareStop C", "PrepareStop B",
                                              "PrepareStop A", "Stop C", "Stop B", "Stop A"}));
    EXPECT_THAT(LinesWith("Initializing module"),
                ElementsAre("Initializing module A", "Initializing module B", "Initializing module C"));
    EXPECT_THAT(LinesWith("Unloading module"),
                ElementsAre("Unloading module: C", "Unloading module: B", "Unloading module: A"));
    EXPECT_THAT(LinesWith("Initialized module A"), ElementsAre(HasSubstr("initialization took")));
}

TEST_F(CoreModuleTest, EmptyFactoryResultIsSkippedSilently)
{
    AddModule("A");
    // This factory can be called but returns a null module, unlike the entry in the next test,
    // which has no factory to call.
    m_kernel->modules.emplace_back("Missing", [] { return Brix::Common::Kernel::IModulePtr(); });
    AddModule("C");
    m_kernel->Load(m_resources, &m_handler);
    m_kernel->Start();
    m_kernel->PrepareStop();
    EXPECT_TRUE(m_kernel->Stop(false));
    // Two real modules times four life-cycle calls make 8; the null one adds nothing.
    EXPECT_EQ(m_journal->size(), 8u);
    for (const auto& line : m_sink->Lines())
    {
        EXPECT_THAT(line, testing::Not(HasSubstr("Missing")));
    }
}

TEST_F(CoreModuleTest, EntryWithoutFactoryFails)
{
    // nullptr gives an empty std::function, and calling one throws std::bad_function_call. The
    // kernel lets that exception pass to the caller of Load.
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
    // Cutting each line at its last " is " drops the differing wording and leaves the figure. With
    // no modules in between, both lines must report the same one.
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
    // C stops, then B refuses, which ends the walk before A is asked. Only C had stopped, so only
    // C is started again; A and B have been running all along.
    EXPECT_THAT(*m_journal, ElementsAre("Stop C", "Stop B", "Start C"));
    // Other lines may be logged in between, so this asks only that these four are present, in
    // whatever order.
    EXPECT_THAT(m_sink->Lines(), testing::IsSupersetOf({"Stopping module: C", "Stopping module: B",
                                                        "Stop was not possible: B", "Restarting module: C"}));
    m_journal->clear();
    // B has used up its single refusal, so the second attempt passes it and reaches A.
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
    // B refuses even the forced call, and the walk ends there, so A gets no Stop. The kernel still
    // answers true and unloads all three modules, A included.
    EXPECT_THAT(*m_journal, ElementsAre("ForceStop C", "ForceStop B"));
    EXPECT_THAT(LinesWith("Unloading module"), testing::SizeIs(3));
    // A later attempt walks nothing.
    m_journal->clear();
    // The modules were dropped by the forced stop, so there is nobody left to ask and the stop
    // succeeds at once.
    EXPECT_TRUE(m_kernel->Stop(false));
    EXPECT_TRUE(m_journal->empty());
}

TEST_F(CoreModuleTest, MessagesLeftOnTheBusRefuseANonForcedStop)
{
    AddModule("A");
    AddModule("B");
    m_kernel->Load(m_resources, &m_handler);
    // The bus is created by Load, so it can be looked up only from here on.
    auto bus = m_resources->GetResourceAs<Brix::Kernel::Common::CBus>(ResourceType::Bus);
    auto inbox = std::make_shared<CRecordingSubscriber>();
    bus->Subscribe(inbox, Type(700));
    m_kernel->Start();
    // The recording subscriber keeps the message until Clear is called, so the bus goes on
    // counting it as queued.
    bus->SendMessage(std::make_shared<CTestMessage>(Type(700)), nullptr);
    m_journal->clear();

    EXPECT_FALSE(m_kernel->Stop(false));
    EXPECT_THAT(LinesWith("Bus is not empty."), testing::SizeIs(1));
    // Both modules agree to stop before the bus is found not empty. The kernel then starts them
    // again in list order, A before B, the reverse of the order in which they stopped.
    EXPECT_THAT(*m_journal, ElementsAre("Stop B", "Stop A", "Start A", "Start B"));
    inbox->Clear();
    EXPECT_TRUE(m_kernel->Stop(false));
}

TEST_F(CoreModuleTest, KernelModulesStartedReachesSubscribers)
{
    m_kernel->Load(m_resources, &m_handler);
    auto bus = m_resources->GetResourceAs<Brix::Kernel::Common::CBus>(ResourceType::Bus);
    auto inbox = std::make_shared<CRecordingSubscriber>();
    // The subscription has to come after Load, which creates the bus, and before Start, which
    // sends this message.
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
    // The exception from B ends the load, so C is not initialised.
    EXPECT_THAT(*m_journal, ElementsAre("Initialize A", "Initialize B"));
    // Unloading happens when the kernel is destroyed, so the reset must come before the log is
    // read. B threw while initialising and is not kept, which leaves A as the only module to
    // unload.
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
    // B threw in Start and C was not reached, so A alone counts as started. PrepareStop and Stop
    // skip the other two, although both had been initialised.
    EXPECT_THAT(*m_journal, ElementsAre("PrepareStop A", "Stop A"));
}

namespace
{

// The test install configuration with a product version the test chooses.
class CVersionedInstallConfiguration : public CTestInstallConfiguration
{
public:
    // `root` goes to the base, which answers the paths; only the product version differs from the
    // usual test configuration.
    CVersionedInstallConfiguration(std::string root, std::string version)
        : CTestInstallConfiguration(std::move(root)), m_version(std::move(version))
    {
    }
    std::string GetProductVersion() const override { return m_version; }

private:
    std::string m_version;
};

}  // namespace

TEST_F(CoreModuleTest, ProductVersionBelowSixIsRefusedBeforeTheBusAndTheModules)
{
    // The accepted versions start with a number of at least 6 followed by a dot. "6" without a
    // dot, a first part that is not a number and an empty string are refused just like 5.9.0.0.
    const struct
    {
        const char* version;
        bool accepted;
    } cases[] = {{"13.1.550.0", true}, {"6.0.0.0", true}, {"6.5", true},      {"5.9.0.0", false},
                 {"0.1.0.0", false},   {"6", false},      {"x.1.0.0", false}, {"", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        // Each case gets its own collection, kernel and journal, because a refused load leaves its
        // collection partly filled and would disturb the checks of the next case.
        auto resources = std::make_shared<CResourceCollection>();
        resources->AddResource(
            std::make_shared<CVersionedInstallConfiguration>(m_dir.Path().string() + "/", c.version), false);
        auto kernel = std::make_shared<CTestKernel>();
        auto journal = std::make_shared<std::vector<std::string>>();
        auto module = std::make_shared<CTestModule>("A", journal);
        kernel->modules.emplace_back("A", [module] { return module; });
        m_sink->Clear();
        if (c.accepted)
        {
            kernel->Load(resources, &m_handler);
            EXPECT_TRUE(resources->HasResource(ResourceType::Bus));
            EXPECT_THAT(*journal, ElementsAre("Initialize A"));
        }
        else
        {
            EXPECT_THAT([&] { kernel->Load(resources, &m_handler); },
                        testing::ThrowsMessage<std::runtime_error>(
                            "Rebuild with VERSION specified in MS_BUILD to at least 6.5.0.0"));
            // The start-up configuration was read; nothing after the check ran.
            EXPECT_TRUE(resources->HasResource(ResourceType::StartupConfiguration));
            // The absence of these resources fixes the place of the check: after the start-up
            // configuration, before the bus and the id generator.
            EXPECT_FALSE(resources->HasResource(ResourceType::Bus));
            EXPECT_FALSE(resources->HasResource(ResourceType::IdGenerator));
            EXPECT_TRUE(journal->empty());
        }
        // Expected for accepted and refused versions alike, so this line must be written before a
        // version is refused. Clearing the sink for each case is what allows exactly one match.
        EXPECT_THAT(LinesWith("Loading Varn modules from "),
                    ElementsAre("Loading Varn modules from " + m_dir.Path().string() + "/data/Modules/"));
    }
}

TEST_F(CoreModuleTest, SignedModulesGiveTheModuleManagerAndPushNotificationResources)
{
    m_kernel->Load(m_resources, &m_handler);
    ASSERT_TRUE(m_resources->HasResource(ResourceType::ModuleManager));
    EXPECT_TRUE(m_resources->HasResource(ResourceType::PushNotificationService));
    // The text is compared in full, so the order counts: 46 stands before 25 and 40, not in
    // numerical order.
    EXPECT_THAT(LinesWith("Loaded Varn modules: "),
                ElementsAre("Loaded Varn modules: 1=2.0.35,18=11.3.1,46=1.0.4,25=4.2.0,40=7.1.0"));
    // The modules are loaded before the bus exists.
    const auto lines = m_sink->Lines();
    const auto loaded = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.starts_with("Loaded Varn"); });
    const auto memory =
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string& line)
                     { return line.starts_with("Used memory before loaded module libraries"); });
    // Iterators into the same vector compare by position, so the modules must be reported as
    // loaded before memory is measured. If the "Loaded Varn" line were missing, `loaded` would be
    // the end iterator and the check would fail.
    EXPECT_LT(loaded, memory);
}

TEST_F(CoreModuleTest, MissingOrRefusedModuleFilesStopTheLoad)
{
    const std::string modules = m_dir.Path().string() + "/data/Modules/";
    // Each row spoils one file. A bad or missing file directly under Modules gives the loader
    // error; a bad one under 18 gives the translator error, with reason 6000 for a foreign signer,
    // an untrusted root and a wrong CRC alike.
    const struct
    {
        const char* name;
        const char* replacement;  // refused file put in place of the module's; null removes it
        const char* target;
        const char* error;
    } cases[] = {
        {"no loader", nullptr, "zq000_64.dat", "ModuleManager: Unable to load Loader."},
        {"loader of another signer", "other-signer.dat", "zq000_64.dat",
         "ModuleManager: Unable to load Loader."},
        {"translator of another signer", "other-signer.dat", "18/zq000_64.dat",
         "ModuleManager: Unable to load module MODULE_ID_TRANSLATOR. Reason: 6000"},
        {"translator signed by an untrusted root", "stranger.dat", "18/zq000_64.dat",
         "ModuleManager: Unable to load module MODULE_ID_TRANSLATOR. Reason: 6000"},
        {"translator with a wrong CRC", "bad-crc.dat", "18/zq000_64.dat",
         "ModuleManager: Unable to load module MODULE_ID_TRANSLATOR. Reason: 6000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Installs the full set again, so the damage done by the previous row does not carry over
        // and one file at most is bad.
        InstallSignedModules(modules);
        if (c.replacement == nullptr)
        {
            std::filesystem::remove(modules + c.target);
        }
        else
        {
            // The target exists already, and without overwrite_existing copy_file would report an
            // error instead of replacing it.
            std::filesystem::copy_file(SignedModulesDirectory() + "/refused/" + c.replacement,
                                       modules + c.target, std::filesystem::copy_options::overwrite_existing);
        }
        auto resources = std::make_shared<CResourceCollection>();
        resources->AddResource(std::make_shared<CTestInstallConfiguration>(m_dir.Path().string() + "/"),
                               false);
        auto kernel = std::make_shared<CTestKernel>();
        EXPECT_THAT([&] { kernel->Load(resources, &m_handler); },
                    testing::ThrowsMessage<std::runtime_error>(c.error));
        // Neither resource may appear: the failure comes before the module manager is published,
        // and the bus is created later still.
        EXPECT_FALSE(resources->HasResource(ResourceType::ModuleManager));
        EXPECT_FALSE(resources->HasResource(ResourceType::Bus));
    }
}

TEST_F(CoreModuleTest, LoadPreparesPrivateDumpDirectoriesAndLogsTheInstallation)
{
    m_kernel->Load(m_resources, &m_handler);
    const auto dumps = m_dir.Path() / "data" / "Dumps";
    for (const auto& directory : {dumps, dumps / "Local"})
    {
        ASSERT_TRUE(std::filesystem::is_directory(directory)) << directory;
        // The mask drops special bits such as set-group-id, which a directory may inherit from its
        // parent. What remains must be exactly 0700: everything for the owner, nothing for group
        // and others.
        EXPECT_EQ(std::filesystem::status(directory).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    EXPECT_THAT(LinesWith("Skipping crash dumps sending (disabled in configuration)"), testing::SizeIs(1));
    EXPECT_THAT(LinesWith("InstallConfiguration: "), testing::SizeIs(11));
    // The machine identifier follows the install configuration.
    char identifier[128] = {};
    // The identifier depends on the machine, so the expected text is computed here rather than
    // written down. The pattern further down checks its shape: upper-case hexadecimal digits in
    // groups of 8, 4, 4, 4 and 12.
    MachineIdentifierText(identifier, sizeof(identifier), 0, nullptr, nullptr);
    const auto lines = m_sink->Lines();
    const auto fingerprint =
        std::find(lines.begin(), lines.end(), std::string("Hardware Fingerprint: ") + identifier);
    ASSERT_NE(fingerprint, lines.end());
    // Looks at the line directly before the fingerprint, which fixes the order: the install
    // configuration ends with the crash dump directory and the fingerprint follows at once.
    EXPECT_THAT(*(fingerprint - 1), HasSubstr("InstallConfiguration: CrashDumpsDirectory: "));
    EXPECT_THAT(*fingerprint,
                testing::MatchesRegex("Hardware Fingerprint: [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                      "[0-9A-F]{4}-[0-9A-F]{12}"));
    EXPECT_THAT(LinesWith("Local time is "), testing::SizeIs(1));
}

TEST_F(CoreModuleTest, OldCrashDumpsAreRemovedWhenSendingIsOff)
{
    const auto local = m_dir.Path() / "data" / "Dumps" / "Local";
    // Load would create this directory itself, but the files must lie in it beforehand, since the
    // clean-up runs during Load.
    std::filesystem::create_directories(local);
    const auto oldDump = local / "old.dmp";
    const auto newDump = local / "new.dmp";
    std::ofstream(oldDump) << "x";
    std::ofstream(newDump) << "x";
    // Moves the write time back by 24 * 31 = 744 hours, while new.dmp keeps the time at which it
    // was just written. The test therefore shows only that the age limit lies somewhere between
    // these two.
    std::filesystem::last_write_time(
        oldDump, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31));
    m_kernel->Load(m_resources, &m_handler);
    EXPECT_FALSE(std::filesystem::exists(oldDump));
    EXPECT_TRUE(std::filesystem::exists(newDump));
    EXPECT_THAT(LinesWith("Successfully removed old file"), testing::SizeIs(1));
}

TEST_F(CoreModuleTest, TraceLevelFollowsTheConfiguredLevelButStartsAtInformation)
{
    // `running` is the configured level and `starting` is the smaller of that level and 2. A
    // configured 4 gives 2 and then 4, while 1 stays 1 throughout. Lower numbers log more, so
    // starting and stopping are logged at information or finer.
    const struct
    {
        int configured;
        int starting;
        int running;
    } cases[] = {{4, 2, 4}, {5, 2, 5}, {3, 2, 3}, {2, 2, 2}, {1, 1, 1}, {0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.configured);
        auto kernel = std::make_shared<CTestKernel>();
        kernel->configuration = std::make_shared<CFixedLevelConfiguration>(c.configured);
        auto resources = std::make_shared<CResourceCollection>();
        resources->AddResource(std::make_shared<CTestInstallConfiguration>(m_dir.Path().string() + "/"),
                               false);
        kernel->Load(resources, &m_handler);
        kernel->ApplyTraceLevel(true);
        EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), c.starting);
        kernel->ApplyTraceLevel(false);
        EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), c.running);
        // The life cycle applies it too: running after the start, never less
        // than information while stopping.
        kernel->PrepareStop();
        // This kernel was loaded but not started. PrepareStop comes straight after the running
        // level was applied, so a configured 4 must visibly drop back to 2 before Start raises it
        // again.
        EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), c.starting);
        kernel->Start();
        EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), c.running);
        // The cast works because the trace levels use the same numbers as spdlog's level
        // enumeration. It checks that the level reaches the logger itself and not only the stored
        // value.
        EXPECT_EQ(LoggersModuleState::GetLoggerForScope(Brix::Common::TraceLog::LoggerScope::Common)->level(),
                  static_cast<spdlog::level::level_enum>(c.running));
    }
}

TEST_F(CoreModuleTest, TraceLevelWithoutAServerConfiguration)
{
    m_kernel->configuration = nullptr;
    m_kernel->Load(m_resources, &m_handler);
    // Without a server configuration the running level is 3, warning. The smaller of 3 and 2
    // applies while loading and stopping, hence 2, then 3, then 2.
    EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), 2);
    m_kernel->Start();
    EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), 3);
    m_kernel->PrepareStop();
    EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), 2);
    EXPECT_TRUE(m_kernel->Stop(false));
}

TEST_F(CoreModuleTest, TraceLevelIsDebugWhenTypeTenIsNoServerConfiguration)
{
    m_kernel->configuration = std::make_shared<CPlainConfiguration>();
    m_kernel->Load(m_resources, &m_handler);
    for (const bool starting : {true, false})
    {
        // Debug is 1, already below the limit of 2 for starting, so both phases give the same
        // level. A type 10 resource of the wrong class thus differs from a missing one, which
        // gives 3.
        m_kernel->ApplyTraceLevel(starting);
        EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), 1);
    }
}

namespace
{

// The database resource that a module adds while it initialises: stored
// settings at information level with telemetry off.
std::shared_ptr<Brix::Testing::CSettingsDatabase> MakeSettingsDatabase()
{
    auto database = std::make_shared<Brix::Testing::CSettingsDatabase>();
    Brix::Common::DataDefinition::Settings::ServerSettings stored;
    stored.mutable_telemetry()->set_send_crash_report_and_telemetry(false);
    stored.mutable_logging()->set_trace_log_verbosity(
        Brix::Common::DataDefinition::Settings::Logging::LOG_INFORMATION);
    // Stored before the database becomes a resource, so the settings are already there when the
    // kernel attaches it and reads them.
    database->mapper->Store(stored);
    return database;
}

// Records what the server configuration looks like when it initialises.
class CProbeModule : public CTestModule
{
public:
    CProbeModule(std::string name, std::shared_ptr<std::vector<std::string>> journal, bool addsDatabase)
        : CTestModule(std::move(name), std::move(journal)), m_addsDatabase(addsDatabase)
    {
    }
    // Runs the base first, which keeps the journal entry and the resource checks, and then looks
    // at the configuration before adding a database. The module that brings the database therefore
    // still sees the state without it.
    void Initialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override
    {
        CTestModule::Initialize(resources);
        settings = std::dynamic_pointer_cast<Brix::Kernel::CServerConfigurationResourceImpl>(
            resources->GetResource(ResourceType::ServerConfiguration));
        // Uses an optional setting as the sign of an attached database: it is empty before the
        // attachment and has a value afterwards. A missing configuration makes `settings` null and
        // the answer false.
        attachedBefore = settings && settings->IsRestApiEnabled().has_value();
        if (m_addsDatabase)
        {
            database = MakeSettingsDatabase();
            resources->AddResource(database, false);
        }
    }

    std::shared_ptr<Brix::Kernel::CServerConfigurationResourceImpl> settings;
    std::shared_ptr<Brix::Testing::CSettingsDatabase> database;
    bool attachedBefore = false;

private:
    bool m_addsDatabase;
};

}  // namespace

TEST_F(CoreModuleTest, ServerKernelAddsTheServerConfigurationAndAttachesTheDatabaseAfterItsModule)
{
    // The server's core module reads its start-up configuration from this file, so it has to exist
    // before Load.
    std::filesystem::create_directories(m_dir.Path() / "etc");
    std::ofstream(m_dir.Path() / "etc" / "StartupConfiguration.ini")
        << "DatabaseType=MySqlOdbc\nDatabaseConnectionString=DSN=none\n";
    auto first = std::make_shared<CProbeModule>("First", m_journal, false);
    auto database = std::make_shared<CProbeModule>("Database", m_journal, true);
    auto third = std::make_shared<CProbeModule>("Third", m_journal, false);
    auto kernel = std::make_shared<Brix::Kernel::CCoreModule>(
        [&](Brix::Kernel::CCoreModule::ModuleList& list)
        {
            for (const auto& module : {first, database, third})
            {
                // Captures a copy of the pointer, because the braced list and its elements are
                // gone when the kernel calls the factory later.
                list.emplace_back(module->GetName(), [module] { return module; });
            }
        });
    kernel->Load(m_resources, &m_handler);

    // Every module sees the server configuration; the database is attached
    // right after the module that added it, before the next one initialises.
    ASSERT_TRUE(first->settings);
    // Equal pointers show that the kernel keeps one configuration object and attaches the database
    // to it, instead of replacing it with a new one.
    EXPECT_EQ(first->settings, third->settings);
    EXPECT_FALSE(first->attachedBefore);
    EXPECT_FALSE(database->attachedBefore);
    EXPECT_TRUE(third->attachedBefore);
    // Three modules were initialised, but the stored settings were read once, so the kernel does
    // not attach the database again after the third.
    EXPECT_EQ(database->database->mapper->reads, 1);
    // The stored settings: information, no telemetry, so the dumps stay local.
    EXPECT_EQ(first->settings->GetTraceLogVerbosity(), 2);
    EXPECT_FALSE(first->settings->IsTelemetryEnabled());
    EXPECT_THAT(LinesWith("Skipping crash dumps sending (disabled in configuration)"), testing::SizeIs(1));
    // The configuration engine's change notification reaches the kernel.
    m_resources->GetResourceAs<Brix::Common::Kernel::IConfigEngineModuleResource>(ResourceType::ConfigEngine)
        ->SetOptions({R"("kernel.probe":1)"});
    EXPECT_THAT(LinesWith("Old CE configuration changed was called."), testing::SizeIs(1));

    kernel->Start();
    EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), 2);
    kernel->PrepareStop();
    EXPECT_TRUE(kernel->Stop(false));
}

namespace
{

// Makes the change callback public, so a test can trigger it directly without going through the
// configuration engine, and takes over the constructors of the core module.
class CExposedCoreModule : public Brix::Kernel::CCoreModule
{
public:
    using CCommonCoreModule::OnServerConfigurationChanged;
    using CCoreModule::CCoreModule;
};

// Keeps the dump directories in the order they were set, so a test can see a change from the local
// directory to the one that is sent. Properties and information lines are dropped.
class CRecordingCrashDumpHandler : public Products::Common::Brix::CrashDump::ICrashDumpHandler
{
public:
    void SetDumpDirectory(const std::string& directory) override { directories.push_back(directory); }
    void SetProperties(const std::map<std::string, std::string>&) override {}
    void SetInfoLines(const std::string&,
                      const std::vector<Products::Common::Brix::CrashDump::CrashInfoLine>&) override
    {
    }

    std::vector<std::string> directories;
};

// Adds the server's core module to the fixture. The base still makes its own test kernel, but the
// tests here load only m_server, which starts from the same resources.
class ServerKernelTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        std::filesystem::create_directories(m_dir.Path() / "etc");
        std::ofstream(m_dir.Path() / "etc" / "StartupConfiguration.ini")
            << "DatabaseType=MySqlOdbc\nDatabaseConnectionString=DSN=none\n";
        // The null callback stands for an empty module list, so Load brings up the kernel's own
        // resources and no modules from a list.
        m_server = std::make_shared<CExposedCoreModule>(nullptr);
    }
    void TearDown() override
    {
        // Goes first for the same reason as the test kernel: the base's TearDown resets the
        // loggers, and the server may still log while it is destroyed.
        m_server.reset();
        CoreModuleTest::TearDown();
    }

    // Usable only after Load, which puts the bus into the collection.
    std::shared_ptr<Brix::Kernel::Common::CBus> Bus()
    {
        return m_resources->GetResourceAs<Brix::Kernel::Common::CBus>(ResourceType::Bus);
    }

    std::shared_ptr<CExposedCoreModule> m_server;
};

}  // namespace

TEST_F(ServerKernelTest, ConfigurationChangeIsBroadcastSealedWithTheCallersContext)
{
    CRecordingCrashDumpHandler handler;
    m_server->Load(m_resources, &handler);
    m_server->Start();
    auto inbox = std::make_shared<CRecordingSubscriber>();
    Bus()->Subscribe(inbox, Type(3));
    // Sets a level that differs from the expected 3, so the check below proves that the callback
    // applied the settings again. The directories recorded during Load are cleared for the same
    // reason.
    Brix::Common::TraceLog::SetTraceLevel(5);
    handler.directories.clear();

    m_server->OnServerConfigurationChanged();

    ASSERT_EQ(inbox->Messages().size(), 1u);
    const auto message = inbox->Messages()[0];
    EXPECT_EQ(message->GetType(), Type(3));
    EXPECT_EQ(message->GetTypeName(), "ConfigurationChangedMessage");
    auto sealed = std::dynamic_pointer_cast<Brix::Common::Message::CWriteControl>(message);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(sealed->IsReadOnly());
    // Compares pointers: the subscriber must receive the current context of this thread itself,
    // not a copy of it.
    EXPECT_EQ(inbox->Contexts()[0], Brix::Common::Security::CUserContext::GetCurrent());
    // The trace level follows the settings again (no database: the default,
    // warning); dumps stay local.
    EXPECT_EQ(Brix::Common::TraceLog::GetTraceLevel(), 3);
    EXPECT_EQ(handler.directories, std::vector<std::string>{m_dir.Path().string() + "/data/Dumps/Local/"});
    inbox->Clear();
    m_server->PrepareStop();
    EXPECT_TRUE(m_server->Stop(true));
}

TEST_F(ServerKernelTest, ConfigurationChangeWithoutListenersReportsTheBusError)
{
    m_server->Load(m_resources, &m_handler);
    // Nobody has subscribed to type 3, so the bus throws as it does for a type without
    // subscribers, and the callback passes the exception on.
    EXPECT_THROW(m_server->OnServerConfigurationChanged(), std::runtime_error);
}

TEST_F(ServerKernelTest, AuditCallbackBeforeTheBusExistsDoesNothing)
{
    // The callback can be fetched from a kernel that was not loaded. Without a bus there is
    // nowhere to send an entry, so the call has to return quietly.
    auto audit = m_server->GetTransactionAuditCallback();
    ASSERT_TRUE(audit);
    EXPECT_NO_THROW(audit("6f1d7c2e-0b4a-4e57-9a3c-1d9a5f0b2e22", true));
    // The kernel's base has no audit callback.
    EXPECT_FALSE(CTestKernel().GetTransactionAuditCallback());
}

TEST_F(ServerKernelTest, AuditCallbackSendsOneEntryPerDecision)
{
    m_server->Load(m_resources, &m_handler);
    auto inbox = std::make_shared<CRecordingSubscriber>();
    Bus()->Subscribe(inbox, Type(27));
    const std::string user = "6f1d7c2e-0b4a-4e57-9a3c-1d9a5f0b2e22";
    auto audit = m_server->GetTransactionAuditCallback();
    audit(user, true);
    audit(user, false);

    const auto messages = inbox->Messages();
    ASSERT_EQ(messages.size(), 2u);
    // In the order of the two calls: index 0 belongs to the decision `true`, index 1 to `false`.
    // Apart from this result the loop expects the same values in both entries.
    const std::int64_t results[] = {0x071000000000045F, 0x0710000000000461};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        auto entry = std::dynamic_pointer_cast<Brix::Common::Message::Logs::CEventLogReceived>(messages[i]);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->IsReadOnly());
        const auto& symbols = *entry->GetSymbolContainer();
        namespace Symbols = Brix::Common::Module::AuditSymbols;
        EXPECT_EQ(symbols.GetInt64(Symbols::Severity), 1);
        EXPECT_EQ(symbols.GetUuid(Symbols::SourceUuid).uuid(), kInstanceId);
        // The time differs from run to run, so only its presence is checked.
        EXPECT_TRUE(symbols.Contains(Symbols::Occurred));
        EXPECT_EQ(symbols.GetUuid(Symbols::User).uuid(), user);
        EXPECT_EQ(symbols.GetResourceId(Symbols::Domain), 0x0710000000000536);
        EXPECT_EQ(symbols.GetResourceId(Symbols::Action), 0x0710000000000449);
        EXPECT_EQ(symbols.GetString(Symbols::Detail), "ICU(4294968427)");
        EXPECT_EQ(symbols.GetResourceId(Symbols::Result), results[i]);
        // Sent as nobody in particular: a fresh, empty user context.
        ASSERT_TRUE(inbox->Contexts()[i]);
        // The user who was decided on travels inside the entry, as the User symbol. The context it
        // is sent with must not be the caller's and names no user.
        EXPECT_NE(inbox->Contexts()[i], Brix::Common::Security::CUserContext::GetCurrent());
        EXPECT_TRUE(inbox->Contexts()[i]->GetUserUuid().empty());
    }
    inbox->Clear();
}

TEST_F(ServerKernelTest, EngineWritesOfUsersAreCheckedAndAudited)
{
    class CSettingsWriter : public Brix::Common::Security::CSystemUser
    {
    public:
        explicit CSettingsWriter(bool mayWrite) : m_mayWrite(mayWrite) {}
        std::string GetUuid() const override { return "6f1d7c2e-0b4a-4e57-9a3c-1d9a5f0b2e22"; }
        bool IsAuthorized(const std::string& object, Brix::Common::Security::AccessType access) const override
        {
            // Grants one object with one kind of access. The allowed row therefore also proves
            // what the engine asks for: a question about another object or access would be refused
            // and the test would fail.
            return m_mayWrite && object == "00000000-0000-0000-7004-000000000038" && access == 2;
        }

    private:
        bool m_mayWrite;
    };
    m_server->Load(m_resources, &m_handler);
    auto inbox = std::make_shared<CRecordingSubscriber>();
    Bus()->Subscribe(inbox, Type(27));
    auto engine = m_resources->GetResourceAs<Brix::Common::Kernel::IConfigEngineModuleResource>(
        ResourceType::ConfigEngine);
    const std::string write = R"({"method":"_CE.rpc_api.screen_values_set","params":{"values":{"k.v":1}}})";
    for (const bool mayWrite : {true, false})
    {
        SCOPED_TRACE(mayWrite);
        const auto user = std::make_shared<Brix::Common::Security::CUserContext>(
            std::make_shared<CSettingsWriter>(mayWrite));
        // The same request is sent for both users, so only the answer of IsAuthorized can make the
        // results differ.
        const auto answer = nlohmann::json::parse(engine->RpcCall(user, 1, write));
        EXPECT_EQ(answer["error"].is_null(), mayWrite);
    }
    const auto messages = inbox->Messages();
    // The refused write must leave an entry too: two attempts, two entries, in the order of the
    // loop.
    ASSERT_EQ(messages.size(), 2u);
    namespace Symbols = Brix::Common::Module::AuditSymbols;
    const std::int64_t results[] = {0x071000000000045F, 0x0710000000000461};
    for (int i = 0; i < 2; ++i)
    {
        auto entry = std::dynamic_pointer_cast<Brix::Common::Message::Logs::CEventLogReceived>(messages[i]);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->GetSymbolContainer()->GetResourceId(Symbols::Result), results[i]);
    }
    inbox->Clear();
}

// The core module keeps the TLS library bound from its construction to its
// destruction.
TEST_F(CoreModuleTest, HoldsTheTlsLibraryForItsLifetime)
{
    TlsShutdown();  // the TLS engine's own user would keep the library bound
    EXPECT_TRUE(Brix::Testing::TlsLibraryBound()) << "the kernel made by SetUp holds it";
    m_kernel.reset();
    EXPECT_FALSE(Brix::Testing::TlsLibraryBound());
    // A new kernel must be able to bind the library again after it was released, and this also
    // gives the fixture back a kernel.
    m_kernel = std::make_shared<CTestKernel>();
    EXPECT_TRUE(Brix::Testing::TlsLibraryBound());
}

namespace
{

// A server configuration that allows crash reports and sends them to the
// local stand-in service.
class CTelemetryConfiguration : public CFixedLevelConfiguration
{
public:
    explicit CTelemetryConfiguration(int port, ProxySettings proxy = {})
        : CFixedLevelConfiguration(2), m_port(port), m_proxy(std::move(proxy))
    {
    }
    bool IsTelemetryEnabled() const override { return true; }
    CrashReportService GetCrashReportService() const override
    {
        // The cast is needed because braces do not allow an int to be narrowed to 16 bits. A port
        // number fits, being at most 65535.
        return {"localhost", static_cast<std::uint16_t>(m_port)};
    }
    ProxySettings GetProxySettings() const override { return m_proxy; }

private:
    int m_port;
    ProxySettings m_proxy;
};

}  // namespace

TEST_F(CoreModuleTest, TelemetryOnStartsTheSenderThreadWhichRunsOnePass)
{
    Brix::Testing::CrashReportStandIn service;
    m_kernel->configuration = std::make_shared<CTelemetryConfiguration>(service.Port());
    const auto dumps = m_dir.Path() / "data" / "Dumps";
    std::filesystem::create_directories(dumps);
    // The dump is 4 + 60 = 64 bytes long and begins with the minidump signature. The temporary
    // stream closes at the end of this statement, so the file is complete before Load starts the
    // sender.
    std::ofstream(dumps / "crash.dmp", std::ios::binary) << "MDMP" + std::string(60, 'x');
    CRecordingCrashDumpHandler handler;

    m_kernel->Load(m_resources, &handler);
    // Sending runs on its own thread, so the test waits for the forms to arrive. A dump that is
    // sent successfully takes two of them; the failing case in the next test ends after one.
    ASSERT_EQ(service.WaitForForms(2).size(), 2u);
    // The arrival of the second form does not mean that the pass has finished. The checks of log
    // and files below rely on PrepareStop ending the thread first. It also has to run before
    // `service` and `handler` go out of scope, since the kernel belongs to the fixture and
    // outlives them.
    m_kernel->PrepareStop();

    // The local directory is set first and the sending one second, so dumps move to the sent
    // directory only once telemetry is known to be on.
    EXPECT_EQ(handler.directories,
              (std::vector<std::string>{dumps.string() + "/Local/", dumps.string() + "/"}));
    EXPECT_THAT(LinesWith("Starting crash dumps sending thread"), testing::SizeIs(1));
    EXPECT_THAT(LinesWith("Initiating crash dumps sender for directory: " + dumps.string() + "/"),
                testing::SizeIs(1));
    EXPECT_THAT(LinesWith("Successfully sent crash dump " + (dumps / "crash.dmp").string()),
                testing::SizeIs(1));
    EXPECT_THAT(LinesWith("Stopping crash dumps sending thread"), testing::SizeIs(1));
    EXPECT_THAT(LinesWith("Skipping crash dumps sending"), testing::IsEmpty());
    // A sent dump is deleted, while the sender's database stays behind in the directory.
    EXPECT_FALSE(std::filesystem::exists(dumps / "crash.dmp"));
    EXPECT_TRUE(std::filesystem::exists(dumps / "crashdumps.db"));
    EXPECT_TRUE(m_kernel->Stop(false));
}

TEST_F(CoreModuleTest, AFailureInTheSendingPassIsLoggedAndTheServerRunsOn)
{
    Brix::Testing::CrashReportStandIn service;
    // Scripts the reply to the first query as code 3, which the kernel reports as SENDLATER, so
    // the sender gives up before a second form.
    service.ScriptAsk({"mks_reply=3"});
    m_kernel->configuration = std::make_shared<CTelemetryConfiguration>(service.Port());
    const auto dumps = m_dir.Path() / "data" / "Dumps";
    std::filesystem::create_directories(dumps);
    std::ofstream(dumps / "crash.dmp", std::ios::binary) << "MDMP" + std::string(60, 'x');

    m_kernel->Load(m_resources, &m_handler);
    m_kernel->Start();
    ASSERT_EQ(service.WaitForForms(1).size(), 1u);
    m_kernel->PrepareStop();

    EXPECT_THAT(
        LinesWith("Failed to send crash dump "),
        ElementsAre(HasSubstr("with error: MaskarelQuery: Received failure response code to ASK query with "
                              "error: SENDLATER")));
    // The dump stays in place after the failure, unlike one that was sent, and the kernel can
    // still be stopped in the normal way.
    EXPECT_TRUE(std::filesystem::exists(dumps / "crash.dmp"));
    EXPECT_TRUE(m_kernel->Stop(false));
}

TEST_F(CoreModuleTest, TheServersProxyCarriesTheReports)
{
    Brix::Testing::CrashReportStandIn service;
    Brix::Testing::TestProxy proxy(true);
    // Built from the port that the test proxy picked, so both helper servers must exist before the
    // configuration does.
    m_kernel->configuration = std::make_shared<CTelemetryConfiguration>(
        service.Port(), CTelemetryConfiguration::ProxySettings{
                            true, "127.0.0.1", static_cast<std::uint16_t>(proxy.Port()), "user", "pass"});
    const auto dumps = m_dir.Path() / "data" / "Dumps";
    std::filesystem::create_directories(dumps);
    std::ofstream(dumps / "crash.dmp", std::ios::binary) << "MDMP" + std::string(60, 'x');

    m_kernel->Load(m_resources, &m_handler);
    ASSERT_EQ(service.WaitForForms(2).size(), 2u);
    m_kernel->PrepareStop();

    EXPECT_THAT(LinesWith("Successfully sent crash dump "), testing::SizeIs(1));
    const auto requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    // Checks the last request only, so earlier attempts may look different. The tunnel must lead
    // to the service's own port, and the request must carry the credentials from the settings
    // above.
    EXPECT_THAT(requests.back(), testing::StartsWith("CONNECT localhost:" + std::to_string(service.Port())));
    EXPECT_THAT(requests.back(), HasSubstr("Proxy-Authorization: Basic dXNlcjpwYXNz"));
    EXPECT_TRUE(m_kernel->Stop(false));
}
