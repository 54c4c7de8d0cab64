/*
 * Runs a core module over test modules and checks how its stop behaves when a module refuses, when
 * messages are still in flight and when a handler is blocked, and which audit entries it leaves.
 * Each test starts from a temporary folder holding the start-up file and the signed modules, sets
 * hooks on its modules, and hands them to MakeKernel, which initializes and starts the kernel. The
 * hooks must therefore be in place before that call. The stop tests then open a log capture and
 * judge the stop by its log lines, its duration and the modules' counters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/core/CoreModule.h"
#include "kernel/hubcore/Service.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/testing/Countdown.h"
#include "kernel/testing/Event.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/SignedModules.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Testing
{
using namespace Brix::Common::Module;
namespace Kernel = Brix::Common::Kernel;
namespace Library = Brix::Common::Library;
namespace Logs = Brix::Common::Logs;
namespace Message = Brix::Common::Message;
namespace Security = Brix::Common::Security;

namespace
{

// An install configuration below the test's folder, which itself holds the
// start-up file.
class CFolderInstallConfiguration : public CTestInstallConfiguration
{
public:
    // The folder goes to the base class and is also kept here. SetUp passes it with a trailing
    // slash, and it is returned in that form.
    explicit CFolderInstallConfiguration(std::string folder)
        : CTestInstallConfiguration(folder), m_folder(folder)
    {
    }
    // Returns the test folder itself, because SetUp writes StartupConfiguration.ini directly into
    // it and not into a subfolder.
    std::string GetProductConfigurationDirectory() const override { return m_folder; }

private:
    std::string m_folder;
};

// Takes the kernel's audit entries off the bus.
class CAuditModule : public CTestModule
{
public:
    CAuditModule() : CTestModule("CAuditIntakeModule") {}
    // Returns a copy of the list taken under the lock, so the caller can walk it while the handler
    // appends more. The entries themselves are shared, not copied.
    std::vector<std::shared_ptr<Message::Logs::CEventLogReceived>> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

protected:
    // The base class sets up first, then a second processor with a single handler is subscribed.
    // The subscription uses the types the processor reports, so a handler added to it here is
    // subscribed for as well.
    void OnInitialize(const Kernel::CResourceCollectionPtr& resources) override
    {
        CTestModule::OnInitialize(resources);
        auto processor = std::make_shared<CFunctionCallMessageProcessor>();
        processor->AddFunctionCall(
            Message::Logs::CEventLogReceived::GetClassType(),
            std::make_shared<CProcedureCall<CAuditModule, Message::Logs::CEventLogReceived>>(
                *this,
                [this](const std::shared_ptr<Message::Logs::CEventLogReceived>& entry)
                {
                    std::lock_guard lock(m_mutex);
                    m_entries.push_back(entry);
                }));
        SubscribeWithProcessor(processor->GetMessageTypes(), processor);
    }

private:
    // Guards m_entries, which the message handler writes and Entries reads from the test's thread.
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Message::Logs::CEventLogReceived>> m_entries;
};

class KernelStopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's folder, for example brix-kernel-stop-1234-ForcedStopCompletesWhileAHandlerWaits
        // for process 1234.
        m_folder = std::filesystem::temp_directory_path() /
                   ("brix-kernel-stop-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        // The folder must exist by now, since an output stream creates a file but no directories.
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a kernel can read it.
        std::ofstream(m_folder / "StartupConfiguration.ini")
            << "DatabaseType=MySqlOdbc\nDatabaseConnectionString=DSN=none\n";
        InstallSignedModules(m_folder.string() + "/data/Modules/");
        collection = std::make_shared<Library::Service::CResourceCollection>();
        // The kernel adds the server configuration itself.
        collection->AddResource(std::make_shared<CFolderInstallConfiguration>(m_folder.string() + "/"),
                                false);
    }
    void TearDown() override
    {
        // The kernel goes first, while the modules are still held by the fixture and the folder
        // still exists. If a test never called MakeKernel the pointer is null and this does
        // nothing.
        kernel.reset();
        std::error_code ignored;
        // The overload with an error code does not throw on file system errors, so a folder that
        // cannot be removed does not fail the test.
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Builds the kernel over modules that the test keeps a hand on.
    void MakeKernel(std::vector<std::shared_ptr<CTestModule>> list)
    {
        // This second owner keeps the modules alive after the test body has dropped its own
        // pointers, until the fixture is destroyed.
        modules = list;
        kernel = std::make_unique<Brix::Kernel::CCoreModule>(
            [list](auto& entries)
            {
                for (const auto& module : list)
                {
                    // Each factory returns the existing instance instead of creating one, which is
                    // how the test can set hooks beforehand and read counters afterwards. The
                    // shared pointer is captured by value, so the factory does not depend on the
                    // list.
                    entries.emplace_back(module->GetName(), [module] { return module; });
                }
            });
        kernel->Initialize(collection);
        kernel->Start();
    }

    // Index of the first line that contains `text`, after line `from`.
    static int Find(const std::vector<std::string>& lines, const std::string& text, int from = -1)
    {
        // The search begins strictly after `from`, so the default -1 covers index 0 and a previous
        // hit is not found again. A result of -1 passed on as `from` restarts at the top, so
        // callers that chain searches must check every link.
        for (int i = from + 1; i < static_cast<int>(lines.size()); ++i)
        {
            if (lines[i].find(text) != std::string::npos)
            {
                return i;
            }
        }
        return -1;
    }

    std::filesystem::path m_folder;
    // Handed to the kernel, and also used by a test to reach the bus that the kernel's modules
    // talk over.
    Kernel::CResourceCollectionPtr collection;
    std::vector<std::shared_ptr<CTestModule>> modules;
    std::unique_ptr<Brix::Kernel::CCoreModule> kernel;
};

TEST_F(KernelStopTest, RefusingModuleIsRetriedOnceASecondAndForcedAfterAboutFiveSeconds)
{
    auto a = std::make_shared<CTestModule>("CAModule");
    auto b = std::make_shared<CTestModule>("CBModule");
    auto c = std::make_shared<CTestModule>("CCModule");
    // Returns the force flag itself: an ordinary attempt passes false and is refused, a forced one
    // passes true and is accepted.
    b->onStop = [](bool force) { return force; };
    MakeKernel({a, b, c});
    // Fixes the baseline of one start, so that later calls of the hook can be counted as restarts.
    EXPECT_EQ(c->StartHookCalls(), 1);
    CLogCapture log;

    const auto started = std::chrono::steady_clock::now();
    Brix::Service::StopKernel(*kernel);
    const auto took = std::chrono::steady_clock::now() - started;

    // The lower bound shows that force was not used early. The upper one leaves a slow machine
    // some seconds of slack.
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_LT(took, std::chrono::seconds(9));
    const auto lines = log.Lines();
    // First attempt: C stops, B refuses, C is restarted, A is not asked.
    const int stopC = Find(lines, "Stopping module: CCModule");
    // Each search starts at the previous hit, so the four indexes prove an order and not just
    // presence. The modules were listed A, B, C and are stopped from the back, hence C before B.
    const int stopB = Find(lines, "Stopping module: CBModule", stopC);
    const int refused = Find(lines, "Stop was not possible: CBModule", stopB);
    const int restartC = Find(lines, "Restarting module: CCModule", refused);
    // Assertions from here on, because a missing line gives -1 and would make the searches that
    // follow it start over from the top.
    ASSERT_GE(stopC, 0);
    ASSERT_GT(stopB, stopC);
    ASSERT_GT(refused, stopB);
    ASSERT_GT(restartC, refused);
    // Every ordinary attempt ends at B, so A never gets this line. The forced line reads "Force
    // stopping module" with a small s and does not match the text searched for here.
    EXPECT_EQ(Find(lines, "Stopping module: CAModule"), -1);
    EXPECT_EQ(Find(lines, "Preparing to stop"), Find(lines, "Preparing to stop", -1));
    // Refused attempts once a second, then the forced one.
    const int retries = log.Count("One of the modules requested more time to stop");
    // A range and not an exact number, since the count depends on how the one-second pauses fall
    // within the five seconds or so.
    EXPECT_GE(retries, 4);
    EXPECT_LE(retries, 7);
    // C stops before B refuses, so each refused attempt has to bring C back.
    EXPECT_GE(log.Count("Restarting module: CCModule"), retries);
    EXPECT_TRUE(log.Contains("Force stopping module: CAModule"));
    EXPECT_TRUE(log.Contains("Kernel force stopped all modules"));
    EXPECT_FALSE(log.Contains("Kernel stopped all modules"));
    // One initial start plus one restart for each refusal: with 5 refusals the hook must have run
    // at least 6 times.
    EXPECT_GE(c->StartHookCalls(), 1 + retries);
}

TEST_F(KernelStopTest, MessagesStillInFlightRefuseTheStopUntilTheyAreProcessed)
{
    // A's own stop sends a notice to C, which has stopped already: the bus is
    // not empty, every module is restarted, C takes the notice and the next
    // attempt succeeds without force.
    auto a = std::make_shared<CTestModule>("CAModule");
    auto c = std::make_shared<CTestModule>("CCModule");
    // The hooks outlive this body: the fixture keeps the modules, and a
    // module runs its stop hook once more when it is destroyed. So they hold
    // their state themselves and reach their module by a plain pointer (it
    // exists whenever its own hook runs).
    auto processed = std::make_shared<CCountdown>(1);
    c->noticeHandler = [processed](const std::shared_ptr<CNotice>&) { processed->CountDown(); };
    auto sent = std::make_shared<std::atomic<bool>>(false);
    a->onStop = [sender = a.get(), sent](bool)
    {
        // exchange returns the old value, so only the first call sees false and sends. Without
        // this, every further attempt would put a new notice on the bus and be refused again.
        if (!sent->exchange(true))
        {
            sender->SendMessage(std::make_shared<CNotice>());
        }
        // The hook agrees every time, so the refused attempt can only come from the bus check and
        // not from the module.
        return true;
    };
    MakeKernel({a, c});
    CLogCapture log;

    Brix::Service::StopKernel(*kernel);

    EXPECT_TRUE(sent->load());
    // A zero time-out only looks at the state: the notice must have been handled by the time
    // StopKernel returned.
    EXPECT_TRUE(processed->Wait(std::chrono::seconds(0)));
    // Exactly one refusal is expected: the first attempt finds the notice queued, and the restart
    // lets C take it before the second.
    EXPECT_EQ(log.Count("Bus is not empty."), 1);
    EXPECT_TRUE(log.Contains("Restarting module: CAModule"));
    EXPECT_TRUE(log.Contains("Restarting module: CCModule"));
    EXPECT_EQ(log.Count("One of the modules requested more time to stop"), 1);
    EXPECT_TRUE(log.Contains("Kernel stopped all modules"));
    // The forced text does not contain the ordinary one, so the two checks tell the outcomes
    // apart.
    EXPECT_FALSE(log.Contains("Kernel force stopped all modules"));
}

TEST_F(KernelStopTest, ForcedStopCompletesWhileAHandlerWaits)
{
    auto a = std::make_shared<CTestModule>("CAModule");
    auto handlerWaits = std::make_shared<CEvent>();
    // A sends a request itself, so it needs a response type to wait for.
    a->responseTypes = {kPingResponseType};
    a->noticeHandler = [handlerWaits, requester = a.get()](const std::shared_ptr<CNotice>&)
    {
        // Set before the request, since the handler does not get past the next call until the wait
        // ends.
        handlerWaits->Set();
        // Nobody answers this request; only the forced stop ends the wait.
        requester->SendRequest(std::make_shared<CPingRequest>(0, kOtherRequestType), 600);
    };
    auto silent = std::make_shared<CTestModule>("CSilentModule");
    silent->noticeHandler = [](const std::shared_ptr<CNotice>&) {};
    MakeKernel({a});
    // A subscriber for the request that never answers.
    class CSink : public Kernel::ISubscriber
    {
    public:
        // Drops the request. Its only purpose is to exist, because sending a message type without
        // a subscriber throws at once and the handler would never wait.
        void Deliver(const Kernel::IMessagePtr&, const Kernel::CUserContextPtr&) override {}
        bool IsEmpty() const override { return true; }
        void ForEach(const Visitor&) const override {}
    };
    // Must come before the notice is sent, as the notice sets off the request that needs this
    // subscriber.
    collection->GetResourceAs<Kernel::IBusResource>(Kernel::ResourceType::Bus)
        ->Subscribe(std::make_shared<CSink>(), kOtherRequestType);
    a->SendMessage(std::make_shared<CNotice>());
    ASSERT_TRUE(handlerWaits->Wait());
    CLogCapture log;

    const auto started = std::chrono::steady_clock::now();
    Brix::Service::StopKernel(*kernel);
    // The request's own time-out of 600 is far beyond this limit, so a pass means the stop ended
    // the wait and not the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
    EXPECT_TRUE(log.Contains("Kernel force stopped all modules"));
}

TEST_F(KernelStopTest, KernelAuditsItsStartAndItsFirstStopAsTheSystemUser)
{
    auto intake = std::make_shared<CAuditModule>();
    MakeKernel({intake});
    kernel->PrepareStop();
    // The intake takes the stop entry too: a non-forced attempt refuses while
    // it is queued or handled, a later one succeeds.
    ASSERT_TRUE(WaitUntil([&] { return kernel->Stop(false); }));

    const auto entries = intake->Entries();
    // Asserted, because the loop below indexes both entries. Two also means that repeated stop
    // attempts add no entries of their own.
    ASSERT_EQ(entries.size(), 2u);
    // Index 0 is the start entry and index 1 the stop entry, in the order the module received
    // them. The details below are paired the same way.
    const std::int64_t actions[] = {0x071000000000053E, 0x071000000000053D};
    const std::string details[] = {"ICU(4294969089)", "ICU(4294969088)"};
    for (int i = 0; i < 2; ++i)
    {
        const auto& symbols = *entries[i]->GetSymbolContainer();
        EXPECT_EQ(symbols.GetResourceId(AuditSymbols::Action), actions[i]);
        EXPECT_EQ(symbols.GetResourceId(AuditSymbols::Domain), 0x0710000000000540);
        EXPECT_EQ(symbols.GetString(AuditSymbols::Detail), details[i]);
        EXPECT_EQ(symbols.GetUuid(AuditSymbols::User).uuid(), Security::CSystemUser::Uuid);
        EXPECT_EQ(symbols.GetInt64(AuditSymbols::Severity), 1);
        EXPECT_EQ(symbols.GetResourceId(AuditSymbols::Result),
                  static_cast<std::int64_t>(AuditSymbols::ResultSuccess));
        EXPECT_EQ(symbols.GetUuid(AuditSymbols::SourceUuid).uuid(), kInstanceId);
    }
}

}  // namespace
}  // namespace Brix::Testing
