/*
 * Checks the audit writer from opening an entry to its arrival on the bus. An inbox subscribed to
 * the audit message collects what is sent, and the tests read the symbols of those entries. The
 * first tests drive a writer directly and end its scope to make it send, because its outcome is
 * stamped on only then. The last ones let real modules run audited handlers on their own threads,
 * so they wait for the inbox before reading it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/testing/Countdown.h"
#include "kernel/testing/Event.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"

namespace Brix::Testing
{
using namespace Brix::Common::Module;
namespace Kernel = Brix::Common::Kernel;
namespace Logs = Brix::Common::Logs;
namespace Message = Brix::Common::Message;
namespace Security = Brix::Common::Security;

namespace
{

using Message::Logs::CEventLogReceived;
using Security::CSystemUser;
using Security::CUserContext;

constexpr std::uint64_t kDomain = 0x0710000000000540ULL;
constexpr std::uint64_t kAction = 0x071000000000053EULL;
constexpr const char* kUser = "a1b2c3d4-0000-4000-8000-00000000abcd";
// The same UUID appears as a byte array in LastLogOperationsFillTheLastEntry; change both
// together.
constexpr const char* kTarget = "0badc0de-1111-2222-3333-444455556666";

// Takes the audit entries off the bus as they are sent.
class CAuditInbox : public Kernel::ISubscriber
{
public:
    // May run on module threads while a test reads, hence the mutex. Entry and context are stored
    // at the same index. A message of another type would be stored as a null entry.
    void Deliver(const Kernel::IMessagePtr& message, const Kernel::CUserContextPtr& context) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::dynamic_pointer_cast<CEventLogReceived>(message));
        m_contexts.push_back(context);
        m_condition.notify_all();
    }
    // Deliver takes messages at once and queues nothing, so there is never anything pending to
    // report or visit.
    bool IsEmpty() const override { return true; }
    void ForEach(const Visitor&) const override {}

    std::vector<std::shared_ptr<CEventLogReceived>> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // Returns false if fewer than `count` entries have arrived after 10 seconds. Entries that came
    // before the call count too, as the condition is tested before waiting.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_condition.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return m_entries.size() >= count; });
    }
    std::vector<Kernel::CUserContextPtr> Contexts()
    {
        std::lock_guard lock(m_mutex);
        return m_contexts;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::vector<std::shared_ptr<CEventLogReceived>> m_entries;
    std::vector<Kernel::CUserContextPtr> m_contexts;
};

// The writer needs only its module's bus.
struct CBusOwner
{
    Kernel::IBusResourcePtr bus;
    Kernel::IBusResourcePtr GetBus() const { return bus; }
};

// Gives each test its own bus with the inbox already subscribed, so counts start from zero and no
// entries carry over from another test.
class AuditLogTest : public ::testing::Test
{
protected:
    void SetUp() override { resources.bus->Subscribe(inbox, CEventLogReceived::GetClassType()); }

    // The user differs from the system user only in its UUID, which lets a test tell whose
    // identity was stamped on an entry.
    std::shared_ptr<CUserContext> UserContext(const std::string& uuid)
    {
        class CUser : public CSystemUser
        {
        public:
            explicit CUser(std::string uuid) : m_uuid(std::move(uuid)) {}
            std::string GetUuid() const override { return m_uuid; }

        private:
            std::string m_uuid;
        };
        return std::make_shared<CUserContext>(std::make_shared<CUser>(uuid));
    }

    static const Logs::CSymbolContainer& Symbols(const std::shared_ptr<CEventLogReceived>& entry)
    {
        return *entry->GetSymbolContainer();
    }
    static bool Has(const std::shared_ptr<CEventLogReceived>& entry, std::int32_t symbol)
    {
        return entry->GetSymbolContainer()->Contains(symbol);
    }

    // Must stay declared before `owner`, whose initialiser reads the bus from it; members are
    // initialised in order of declaration.
    TestResources resources;
    std::shared_ptr<CAuditInbox> inbox = std::make_shared<CAuditInbox>();
    CBusOwner owner{resources.bus};
};

// A result alone produces no message: each of the three writers ends with its loop pass, and the
// inbox stays empty whatever the outcome.
TEST_F(AuditLogTest, WriterWithoutEntriesSendsNothing)
{
    for (auto result : {AuditFailure, AuditDenied, AuditSuccess})
    {
        CAuditLog<CBusOwner> audit(owner, kInstanceId, UserContext(kUser));
        audit.SetResult(result);
    }
    EXPECT_TRUE(inbox->Entries().empty());
}

TEST_F(AuditLogTest, SuccessfulOperationSendsItsEntriesInOrderStampedWithUserSeverityAndResult)
{
    {
        // The inner braces matter: the writer sends from its destructor, so the entries can be
        // read only after this scope closes.
        CAuditLog<CBusOwner> audit(owner, kInstanceId, UserContext(kUser));
        audit.AddLog(kDomain, kTarget, kAction, "first");
        audit.AddLog(kDomain, "", kAction, "second");
        audit.SetResult(AuditSuccess);
        EXPECT_TRUE(inbox->Entries().empty()) << "nothing is sent before the writer ends";
    }
    const auto entries = inbox->Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Symbols(entries[0]).GetString(AuditSymbols::Detail), "first");
    EXPECT_EQ(Symbols(entries[1]).GetString(AuditSymbols::Detail), "second");
    for (const auto& entry : entries)
    {
        EXPECT_EQ(entry->GetSymbolType(), 122);
        EXPECT_EQ(Symbols(entry).GetInt64(AuditSymbols::Severity), 1);
        EXPECT_EQ(Symbols(entry).GetResourceId(AuditSymbols::Result),
                  static_cast<std::int64_t>(AuditSymbols::ResultSuccess));
        EXPECT_EQ(Symbols(entry).GetUuid(AuditSymbols::User).uuid(), kUser);
        EXPECT_EQ(Symbols(entry).GetUuid(AuditSymbols::SourceUuid).uuid(), kInstanceId);
        EXPECT_EQ(Symbols(entry).GetResourceId(AuditSymbols::Domain), static_cast<std::int64_t>(kDomain));
        EXPECT_EQ(Symbols(entry).GetResourceId(AuditSymbols::Action), static_cast<std::int64_t>(kAction));
        EXPECT_TRUE(Has(entry, AuditSymbols::Occurred));
        // A sent entry is sealed: it still validates, but changing a symbol throws. Receivers can
        // share it without altering what others see.
        EXPECT_TRUE(entry->IsReadOnly());
        EXPECT_NO_THROW(entry->Validate());
        EXPECT_THROW(entry->GetSymbolContainer()->SetInt64(AuditSymbols::Severity, 2), std::runtime_error);
    }
    // The second entry was opened with an empty target, so the symbol is absent rather than
    // present and empty.
    EXPECT_TRUE(Has(entries[0], AuditSymbols::Target));
    EXPECT_FALSE(Has(entries[1], AuditSymbols::Target));
    // Entries go out under a new context without a user.
    EXPECT_EQ(inbox->Contexts().at(0)->GetUserUuid(), "");
}

// Success gives severity 1, anything else 4. The outcome 7 matches none of the named ones and is
// recorded as a failure, so an unknown value never passes as success.
TEST_F(AuditLogTest, OutcomeDecidesSeverityAndResult)
{
    const struct
    {
        std::int32_t outcome;
        std::int32_t severity;
        std::uint64_t result;
    } cases[] = {{AuditSuccess, 1, AuditSymbols::ResultSuccess},
                 {AuditDenied, 4, AuditSymbols::ResultDenied},
                 {AuditFailure, 4, AuditSymbols::ResultFailure},
                 {7, 4, AuditSymbols::ResultFailure}};
    std::size_t sent = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outcome);
        {
            // A null context is accepted; the entry then carries no user symbol. The empty detail
            // is likewise left out.
            CAuditLog<CBusOwner> audit(owner, kInstanceId, nullptr);
            audit.AddLog(kDomain, "", kAction, "");
            audit.SetResult(c.outcome);
        }
        // The inbox keeps the entries of earlier passes, so the running index picks the one just
        // sent: 0 for the first case, 3 for the last.
        const auto entry = inbox->Entries().at(sent++);
        EXPECT_EQ(Symbols(entry).GetInt64(AuditSymbols::Severity), c.severity);
        EXPECT_EQ(Symbols(entry).GetResourceId(AuditSymbols::Result), static_cast<std::int64_t>(c.result));
        EXPECT_FALSE(Has(entry, AuditSymbols::User));
        EXPECT_FALSE(Has(entry, AuditSymbols::Detail));
    }
}

// Denied counts as a failure for this switch. Both writers share one inbox, so the final size of 1
// also confirms that the success added nothing.
TEST_F(AuditLogTest, FailuresOnlyDropsSuccessesButSendsDenials)
{
    {
        CAuditLog<CBusOwner> audit(owner, kInstanceId, nullptr);
        audit.SetLogFailuresOnly();
        audit.AddLog(kDomain, "", kAction, "ok");
        audit.SetResult(AuditSuccess);
    }
    EXPECT_TRUE(inbox->Entries().empty());
    {
        CAuditLog<CBusOwner> audit(owner, kInstanceId, nullptr);
        audit.SetLogFailuresOnly();
        audit.AddLog(kDomain, "", kAction, "refused");
        audit.SetResult(AuditDenied);
    }
    ASSERT_EQ(inbox->Entries().size(), 1u);
    EXPECT_EQ(Symbols(inbox->Entries()[0]).GetResourceId(AuditSymbols::Result),
              static_cast<std::int64_t>(AuditSymbols::ResultDenied));
}

// Fills two entries in turn: changes go to the first until the second AddLog, and to the second
// from then on. The first also shows which empty values are ignored.
TEST_F(AuditLogTest, LastLogOperationsFillTheLastEntry)
{
    const auto occurred = std::chrono::system_clock::from_time_t(1700000000);  // 2023-11-14 22:13:20 UTC
    {
        CAuditLog<CBusOwner> audit(owner, kInstanceId, UserContext(kUser));
        audit.AddLog(kDomain, "", kAction, "");
        std::ostringstream detail;
        // The closing parenthesis is left off on purpose, because the stream overload adds it: the
        // detail arrives as "ICU(4294969089)".
        detail << "ICU(" << 4294969089ULL;
        audit.AddDetailToLastLog(detail);
        // None of these three calls may leave a trace: the change identifier stays absent and the
        // user remains the one from the context.
        audit.AddChangeIdToLastLog(std::string());
        audit.AddChangeIdToLastLog(IAuditLog::UuidBytes{});
        audit.AddUserToLastLog("");
        audit.AddOccurredToLastLog(occurred);
        audit.AddLog(kDomain, "", kAction, "");
        // The bytes are in the order in which the UUID is written, so 0b ad c0 de becomes the
        // leading group "0badc0de".
        audit.AddTargetToLastLog(IAuditLog::UuidBytes{0x0b, 0xad, 0xc0, 0xde, 0x11, 0x11, 0x22, 0x22, 0x33,
                                                      0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66});
        // Given in upper case, read back in lower case: the identifier is stored as a UUID and not
        // as the original text.
        audit.AddChangeIdToLastLog("FFFFFFFF-1111-2222-3333-444455556666");
        // A user that is not empty replaces the one taken from the context, for this entry only.
        audit.AddUserToLastLog("c0ffee00-0000-4000-8000-000000000001");
        // Longer than a detail may be: of the 4000 characters 3500 arrive, and the entry is still
        // sent.
        audit.AddDetailToLastLog(std::string(4000, 'x'));
        audit.SetResult(AuditSuccess);
    }
    const auto entries = inbox->Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Symbols(entries[0]).GetString(AuditSymbols::Detail), "ICU(4294969089)");
    EXPECT_FALSE(Has(entries[0], AuditSymbols::ChangeId));
    EXPECT_EQ(Symbols(entries[0]).GetUuid(AuditSymbols::User).uuid(), kUser);
    EXPECT_EQ(Symbols(entries[0]).GetTimePoint(AuditSymbols::Occurred),
              Logs::CalendarToTimePoint(2023, 11, 14, 22, 13, 20));

    EXPECT_EQ(Symbols(entries[1]).GetUuid(AuditSymbols::Target).uuid(), kTarget);
    EXPECT_EQ(Symbols(entries[1]).GetUuid(AuditSymbols::ChangeId).uuid(),
              "ffffffff-1111-2222-3333-444455556666");
    EXPECT_EQ(Symbols(entries[1]).GetUuid(AuditSymbols::User).uuid(), "c0ffee00-0000-4000-8000-000000000001");
    EXPECT_EQ(Symbols(entries[1]).GetString(AuditSymbols::Detail).size(), 3500u);
}

// The missing entry is reported before the argument is looked at: an empty change identifier,
// otherwise ignored, throws here too. The message names the method called, not the overload.
TEST_F(AuditLogTest, LastLogOperationsWithoutAnEntryFailWithTheirName)
{
    CAuditLog<CBusOwner> audit(owner, kInstanceId, nullptr);
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"AddTargetToLastLog", [&] { audit.AddTargetToLastLog(kTarget); }},
        {"AddTargetToLastLog", [&] { audit.AddTargetToLastLog(IAuditLog::UuidBytes{}); }},
        {"AddDetailToLastLog", [&] { audit.AddDetailToLastLog("x"); }},
        {"AddDetailToLastLog", [&] { audit.AddDetailToLastLog(std::ostringstream()); }},
        {"AddOccurredToLastLog", [&] { audit.AddOccurredToLastLog(std::chrono::system_clock::now()); }},
        {"AddChangeIdToLastLog", [&] { audit.AddChangeIdToLastLog(""); }},
        {"AddChangeIdToLastLog", [&] { audit.AddChangeIdToLastLog(IAuditLog::UuidBytes{}); }},
        {"AddUserToLastLog", [&] { audit.AddUserToLastLog(kUser); }},
    };
    for (const auto& [name, call] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_THAT(call, ::testing::ThrowsMessage<std::runtime_error>(name + ": There is no last log"));
    }
}

// Sending fails inside the writer's destructor, where an escaping exception would normally end the
// program. The failure must therefore end as a log line.
TEST_F(AuditLogTest, EntryNobodyTakesIsLoggedAndNeverLeavesTheWriter)
{
    TestResources lonely;  // a bus without the log intake
    CBusOwner lonelyOwner{lonely.bus};
    CLogCapture log;
    // The writer lives inside the macro's block so that its destructor runs under the check as
    // well.
    EXPECT_NO_THROW({
        CAuditLog<CBusOwner> audit(lonelyOwner, kInstanceId, nullptr);
        audit.AddLog(kDomain, "", kAction, "");
        audit.SetResult(AuditSuccess);
    });
    EXPECT_TRUE(log.Contains("No module is subscribed for message EventLogReceived (27)"));
}

// A module whose audited handlers run through the handler bindings.
class CAuditedModule : public CTestModule
{
public:
    using CTestModule::CTestModule;
    // Read when a notice arrives, not when the handler is bound, so a test may set it after
    // construction but before the first notice.
    std::function<void(IAuditLog&)> procedure;

protected:
    void OnInitialize(const Kernel::CResourceCollectionPtr& resources) override
    {
        // The base class sets up its own handlers first; the notice handler is then added through
        // a separate processor.
        CTestModule::OnInitialize(resources);
        auto processor = std::make_shared<CFunctionCallMessageProcessor>();
        processor->AddFunctionCall(
            kNoticeType,
            std::make_shared<CProcedureCallWithAuditLog<CAuditedModule, CNotice>>(
                *this, [this](IAuditLog& audit, const std::shared_ptr<CNotice>&) { procedure(audit); }));
        SubscribeWithProcessor(processor->GetMessageTypes(), processor);
    }
};

// Three calls give three outcomes in a fixed order: a request that succeeds, one refused with a
// security exception, and a notice that fails with an authentication exception. The handlers set
// no result themselves; the bindings derive it from how the handler ended.
TEST_F(AuditLogTest, AuditedHandlersRecordTheSenderAndTheirOutcome)
{
    CTestModule requester("CRequesterModule");
    requester.responseTypes = {kPingResponseType};
    CAuditedModule responder("CAuditedModule");
    // The ping handler holds this by reference, so replacing it between the two requests changes
    // what the second one does. It is replaced only after the first SendRequest has returned.
    std::function<void()> raise = [] {};
    responder.auditPingHandler = [&](IAuditLog& audit, const std::shared_ptr<CPingRequest>&)
    {
        audit.AddLog(kDomain, "", kAction, "request");
        raise();
        return std::make_shared<CPingResponse>();
    };
    responder.procedure = [&](IAuditLog& audit)
    {
        audit.AddLog(kDomain, "", kAction, "notice");
        // An authentication exception is recorded as a failure, whereas the security exception of
        // the second request is recorded as denied.
        throw Security::CUserAuthenticationException("bad login", 1);
    };
    requester.Initialize(resources.collection);
    responder.Initialize(resources.collection);
    requester.Start();
    responder.Start();

    std::string entryUser;
    // A thread of its own keeps the user context set here off the test's thread, since the current
    // context is thread-local.
    std::thread(
        [&]
        {
            CUserContext::SetCurrent(UserContext(kUser));
            requester.SendRequest(std::make_shared<CPingRequest>(), 5);

            // The handler opens its entry before it throws, so the refused request still leaves an
            // audit record.
            raise = [] { throw Security::CSecurityException("no right", 0x1000000a0); };
            try
            {
                requester.SendRequest(std::make_shared<CPingRequest>(), 5);
                ADD_FAILURE() << "no exception";
            }
            catch (const Security::CSecurityException&)
            {
                ADD_FAILURE() << "a security failure with a text arrives as a localized exception";
            }
            catch (const CLocalizedException& e)
            {
                EXPECT_STREQ(e.what(), "no right");
                EXPECT_EQ(e.GetLocalizedTextId(), 0x1000000a0u);
            }
            // A notice has no reply to wait for, so its entry may arrive after this thread has
            // ended; WaitFor covers that gap.
            resources.bus->SendMessage(std::make_shared<CNotice>(), CUserContext::GetCurrent());
        })
        .join();
    ASSERT_TRUE(inbox->WaitFor(3));

    const auto entries = inbox->Entries();
    const std::int64_t expected[] = {static_cast<std::int64_t>(AuditSymbols::ResultSuccess),
                                     static_cast<std::int64_t>(AuditSymbols::ResultDenied),
                                     static_cast<std::int64_t>(AuditSymbols::ResultFailure)};
    for (std::size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Symbols(entries[i]).GetResourceId(AuditSymbols::Result), expected[i]);
        // The user is the sender's, carried with the message, although the handlers run on the
        // responder's side.
        EXPECT_EQ(Symbols(entries[i]).GetUuid(AuditSymbols::User).uuid(), kUser);
    }
}

// The writer takes whatever context is current during onStart, and the entry must name the system
// user.
TEST_F(AuditLogTest, EntriesWrittenWhileAModuleStartsActAsTheSystemUser)
{
    CTestModule module("CStartingModule");
    module.onStart = [&]
    {
        CAuditLog<CTestModule> audit(module, module.GetProductInstanceId(), CUserContext::GetCurrent());
        audit.AddLog(kDomain, "", kAction, "started");
        audit.SetResult(AuditSuccess);
    };
    module.Initialize(resources.collection);
    // A fresh thread has no context of its own, so the identity found can only have been set by
    // the module's start.
    std::thread([&] { module.Start(); }).join();
    ASSERT_TRUE(inbox->WaitFor(1));
    EXPECT_EQ(Symbols(inbox->Entries()[0]).GetUuid(AuditSymbols::User).uuid(), CSystemUser::Uuid);
}

}  // namespace
}  // namespace Brix::Testing
