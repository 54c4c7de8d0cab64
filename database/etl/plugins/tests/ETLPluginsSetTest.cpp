// The plug-in set: every event fired on every plug-in in list order, a
// plug-in's standard exception logged and passed over, any other exception
// and a deadlock inside the plan's transaction left to the caller; and the
// record helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/dialect/SqlHelpers.h"
#include "database/etl/plugins/ETLPluginsSet.h"
#include "database/etl/plugins/LogRecordHelpers.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{
namespace
{

using ::testing::ElementsAre;

// Stands in for both callback interfaces, so one object can be handed to every event. The plug-ins
// of these tests ignore their callbacks, so the answers are as empty as the types allow.
struct CNoCallbacks final : ETLPlugin::IProcessCallbacks, ETLPlugin::ITransactionCallbacks
{
    DatabaseType GetDatabaseType() const override { return DatabaseType::MySQL; }
    std::shared_ptr<Brix::Database::Common::IConnectionPool> GetConnectionPool() const override { return {}; }
    const ServerIdentity& GetServerUuid() override { return identity; }
    std::shared_ptr<spdlog::logger> GetLogger() const override { return {}; }
    bool IsRecoveringFromBackup() const override { return false; }
    // A reference has no empty value to return, so a plug-in that asks for the transaction gets an
    // exception instead.
    CTransaction& GetTransaction() override { throw std::logic_error("no transaction"); }
    void WriteLogs(ETLPlugin::LogType, ETLPlugin::Items&) override {}
    // Drops the work without running it: a plug-in that relies on a transaction of its own would
    // see nothing happen here.
    void RunInTransaction(const std::string&, const Work&) override {}

    // GetServerUuid returns a reference, so the identity has to live as long as the callbacks
    // object.
    ServerIdentity identity;
};

// Notes each event in the shared journal as "<name> <event>" and then runs
// the failure the test gave it.
class CNotingPlugin final : public ETLPlugin
{
public:
    // The journal is kept by reference and must outlive the plug-in; an empty `failure` makes a
    // plug-in that succeeds in every event.
    CNotingPlugin(std::string pluginName, std::vector<std::string>& journal,
                  std::function<void()> failure = {})
        : ETLPlugin(std::move(pluginName)), m_journal(journal), m_failure(std::move(failure))
    {
    }

    void OnTransactionStarted(ITransactionCallbacks&, Items&, LogType) override
    {
        Note("OnTransactionStarted");
    }
    void OnTransactionBeforeCommit(ITransactionCallbacks&, const LogSequenceRange&, Items&, LogType) override
    {
        Note("OnTransactionBeforeCommit");
    }
    void OnProcessETLDataOne(bool&, IProcessCallbacks&, Items&, LogType) override
    {
        Note("OnProcessETLDataOne");
    }
    void OnFinishedProcessETLDataOne(IProcessCallbacks&, Items&, LogType) override
    {
        Note("OnFinishedProcessETLDataOne");
    }
    void OnBeginETLLoop(IProcessCallbacks&) override { Note("OnBeginETLLoop"); }
    void OnFinishedETLLoop(IProcessCallbacks&) override { Note("OnFinishedETLLoop"); }

private:
    void Note(const std::string& event)
    {
        // The entry is written before the failure runs, so the journal shows that a plug-in was
        // reached even when it throws.
        m_journal.push_back(name + " " + event);
        // Calling an empty std::function throws std::bad_function_call, a standard exception,
        // which the set would take for a failure of the plug-in.
        if (m_failure)
            m_failure();
    }

    // Plug-ins of one test write to the same vector, which makes the order between them visible as
    // well as the events.
    std::vector<std::string>& m_journal;
    std::function<void()> m_failure;
};

class ETLPluginsSetTest : public ::testing::Test
{
protected:
    ETLPluginsSetTest()
        : m_logger(std::make_shared<spdlog::logger>(
              "etl", std::make_shared<spdlog::sinks::ostream_sink_mt>(m_logText)))
    {
        // Level and message only: without the time and the logger's name a log line can be
        // compared as a whole.
        m_logger->set_pattern("%l %v");
    }

    // Fires one event by its name on the set.
    bool Fire(ETLPluginsSet& set, const std::string& event)
    {
        // The items are passed by non-const reference and so need a named vector; it stays empty
        // because only the order and the outcome of the calls matter.
        ETLPlugin::Items items;
        const auto logType = static_cast<ETLPlugin::LogType>(129);
        if (event == "OnTransactionStarted")
            return set.OnTransactionStarted(m_callbacks, items, logType);
        if (event == "OnTransactionBeforeCommit")
            return set.OnTransactionBeforeCommit(m_callbacks, LogSequenceRange{1, 2}, items, logType);
        if (event == "OnProcessETLDataOne")
        {
            // The flag is there because the event demands one. Its value after the call is
            // dropped; Fire returns only the set's own result.
            bool skipPlan = false;
            return set.OnProcessETLDataOne(skipPlan, m_callbacks, items, logType);
        }
        if (event == "OnFinishedProcessETLDataOne")
            return set.OnFinishedProcessETLDataOne(m_callbacks, items, logType);
        if (event == "OnBeginETLLoop")
            return set.OnBeginETLLoop(m_callbacks);
        // The last event is the fallback, so a misspelled name fires OnFinishedETLLoop instead of
        // failing; a test notices it by the journal entry.
        return set.OnFinishedETLLoop(m_callbacks);
    }

    // Declared before the logger because the sink keeps a reference to the stream: it is built
    // first and destroyed last.
    std::ostringstream m_logText;
    std::shared_ptr<spdlog::logger> m_logger;
    CNoCallbacks m_callbacks;
    std::vector<std::string> m_journal;
};

// These strings select the branch in Fire and are also what CNotingPlugin writes to the journal,
// so the three places have to agree letter for letter.
const std::vector<std::string> kEvents = {"OnTransactionStarted", "OnTransactionBeforeCommit",
                                          "OnProcessETLDataOne",  "OnFinishedProcessETLDataOne",
                                          "OnBeginETLLoop",       "OnFinishedETLLoop"};

// With no plug-in to fail, the result is true and nothing is logged.
TEST_F(ETLPluginsSetTest, EmptySetSucceedsInEveryEvent)
{
    ETLPluginsSet set(m_logger);
    for (const auto& event : kEvents)
        EXPECT_TRUE(Fire(set, event)) << event;
    EXPECT_EQ(m_logText.str(), "");
}

// The failing plug-in comes first, because only then does the second entry in the journal prove
// that the set went on after the exception.
TEST_F(ETLPluginsSetTest, PluginThatThrowsIsLoggedAndTheNextOneStillRuns)
{
    for (const auto& event : kEvents)
    {
        SCOPED_TRACE(event);
        // The journal and the log text belong to the fixture and live through the whole loop;
        // without clearing them the second event would be compared with the entries of the first.
        m_journal.clear();
        m_logText.str("");
        ETLPluginsSet set(m_logger);
        set.Add(
            std::make_shared<CNotingPlugin>("CFirst", m_journal, [] { throw std::runtime_error("broken"); }));
        set.Add(std::make_shared<CNotingPlugin>("CSecond", m_journal));

        // One failure is enough for false, although CSecond succeeded after it.
        EXPECT_FALSE(Fire(set, event));
        EXPECT_THAT(m_journal, ElementsAre("CFirst " + event, "CSecond " + event));
        m_logger->flush();
        // The exception's text follows the plug-in's name directly after a full stop. The line is
        // compared whole, so any change of wording in the set shows here.
        EXPECT_EQ(m_logText.str(), "error ETLPluginsSet: " + event + " faild for plugin CFirst.broken.\n");
    }
}

// An int is not derived from std::exception, so the set's handler does not match it and it reaches
// the caller; CSecond is never called.
TEST_F(ETLPluginsSetTest, ExceptionOutsideTheStandardFamilyStopsTheEvent)
{
    ETLPluginsSet set(m_logger);
    set.Add(std::make_shared<CNotingPlugin>("CFirst", m_journal, [] { throw 42; }));
    set.Add(std::make_shared<CNotingPlugin>("CSecond", m_journal));
    EXPECT_THROW(Fire(set, "OnProcessETLDataOne"), int);
    EXPECT_THAT(m_journal, ElementsAre("CFirst OnProcessETLDataOne"));
}

// A deadlock inside the plan's transaction has rolled it back on the server:
// the two transaction events pass it on so the attempt is repeated, the other
// events log it and go on like any failure.
TEST_F(ETLPluginsSetTest, DeadlockLeavesTheTransactionEventsOnly)
{
    // Taken from the same dialect helper by database type, so the test does not repeat the
    // server's error number.
    const int deadlock = GetDeadlockedTransactionCode(DatabaseType::MySQL);
    for (const auto& event : kEvents)
    {
        SCOPED_TRACE(event);
        m_journal.clear();
        ETLPluginsSet set(m_logger);
        set.Add(std::make_shared<CNotingPlugin>("CFirst", m_journal,
                                                [&] { throw otl_exception("Deadlock found", deadlock); }));
        set.Add(std::make_shared<CNotingPlugin>("CSecond", m_journal));
        // For these two events the exception leaves the set and the journal ends with CFirst. For
        // the other four the same exception costs only the result, and CSecond still runs.
        if (event == "OnTransactionStarted" || event == "OnTransactionBeforeCommit")
        {
            EXPECT_THROW(Fire(set, event), otl_exception);
            EXPECT_THAT(m_journal, ElementsAre("CFirst " + event));
        }
        else
        {
            EXPECT_FALSE(Fire(set, event));
            EXPECT_THAT(m_journal, ElementsAre("CFirst " + event, "CSecond " + event));
        }
    }
    // The counter-check: the same exception type in a transaction event, but with a number one
    // above the deadlock code, is handled like any failure. It is the code that decides, not the
    // type.
    ETLPluginsSet set(m_logger);
    set.Add(std::make_shared<CNotingPlugin>("COther", m_journal,
                                            [&] { throw otl_exception("Duplicate entry", deadlock + 1); }));
    EXPECT_FALSE(Fire(set, "OnTransactionStarted"));
}

// Order of the result: first the appended plug-ins in their own order, then whatever is added
// afterwards, here CFirst, CSecond, COwn.
TEST_F(ETLPluginsSetTest, AppendTakesOverAnotherSetsPluginsInOrder)
{
    ETLPluginsSet shared(m_logger);
    auto first = std::make_shared<CNotingPlugin>("CFirst", m_journal);
    shared.Add(first);
    shared.Add(std::make_shared<CNotingPlugin>("CSecond", m_journal));
    ETLPluginsSet own(m_logger);
    own.Append(shared);
    own.Add(std::make_shared<CNotingPlugin>("COwn", m_journal));

    EXPECT_TRUE(Fire(own, "OnBeginETLLoop"));
    EXPECT_THAT(m_journal,
                ElementsAre("CFirst OnBeginETLLoop", "CSecond OnBeginETLLoop", "COwn OnBeginETLLoop"));
    // Compares pointers: both sets hold the same plug-in object, so any state it keeps is shared
    // between them.
    EXPECT_EQ(own.GetPlugins().front(), first);
}

// The base class can be created directly and its event handlers have empty effect, so a plug-in
// needs to override only the events it cares about.
TEST_F(ETLPluginsSetTest, PluginWithoutOverridesDoesNothing)
{
    ETLPluginsSet set(m_logger);
    set.Add(std::make_shared<ETLPlugin>("CPlain"));
    for (const auto& event : kEvents)
        EXPECT_TRUE(Fire(set, event)) << event;
}

TEST(LogRecordHelpersTest, NewRecordsAreEmptyAndUnnumbered)
{
    const auto metadata = MakeLogMetadata(205);
    EXPECT_EQ(metadata->GetLogType(), 205);
    EXPECT_EQ(metadata->GetKeyframeNo(), -1);
    // -1 stands for "no number yet", in the key frame and the sequence number alike.
    EXPECT_EQ(metadata->GetSequenceNo(), -1);
    const auto first = MakeSymbolContainer();
    const auto second = MakeSymbolContainer();
    ASSERT_TRUE(first && second);
    // Each call makes a container of its own; a shared one would let the values of one record show
    // up in another.
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->Contains(4105));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
