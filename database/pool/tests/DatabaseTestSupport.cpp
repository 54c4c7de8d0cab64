/*
 * Gives database tests two things: a view of what the code logged, and a throwaway database
 * watched from a separate administrative session. One sink is created at static initialisation,
 * hooked into three loggers by a global googletest environment before the first test, and handed
 * out through DatabaseLog(). The session helpers read the server's process list and status tables,
 * so tests check what the server sees and not what a client object believes.
 */
#include "database/pool/tests/DatabaseTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "database/odbc/OtlStream.h"
#include "database/testing/TestDatabase.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Testing
{

using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;

namespace
{

std::shared_ptr<CCaptureSink> g_sink = std::make_shared<CCaptureSink>();

class CLoggingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        m_folder =
            std::filesystem::temp_directory_path() / ("brix-database-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        Brix::Common::TraceLog::TraceLogSettings settings;
        settings.traceLogFile = (m_folder / "trace.log").string();
        LoggersModuleState::InitializeLoggers(settings);
        LoggersModuleState::SetLevel(0);
        // The same sink goes into three loggers, so lines of the three scopes share one list in
        // order of arrival. The sinks vector has no lock of its own, so it is extended here,
        // before tests start logging.
        LoggersModuleState::GetLoggerForScope(LoggerScope::Database)->sinks().push_back(g_sink);
        LoggersModuleState::GetLoggerForScope(LoggerScope::Replication)->sinks().push_back(g_sink);
        LoggersModuleState::GetLoggerForScope(LoggerScope::Reports)->sinks().push_back(g_sink);
    }
    void TearDown() override
    {
        LoggersModuleState::ReinitializeSharedData();
        // With an error code remove_all reports a failure instead of throwing, so a leftover
        // folder does not fail the run.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

// Registration happens during static initialisation, ahead of RUN_ALL_TESTS, and googletest takes
// ownership and deletes the environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CLoggingEnvironment);

}  // namespace

void CCaptureSink::sink_it_(const spdlog::details::log_msg& message)
{
    // base_sink calls this with mutex_ already held; locking it again here would deadlock. The
    // payload is only a view into the logger's buffer, so the text is copied.
    m_lines.emplace_back(message.payload.data(), message.payload.size());
}

std::vector<std::string> CCaptureSink::Lines()
{
    std::lock_guard lock(mutex_);
    return m_lines;
}

bool CCaptureSink::Contains(const std::string& text)
{
    std::lock_guard lock(mutex_);
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

void CCaptureSink::Clear()
{
    std::lock_guard lock(mutex_);
    m_lines.clear();
}

std::shared_ptr<CCaptureSink> DatabaseLog()
{
    return g_sink;
}

CAdminScratchDatabase::CAdminScratchDatabase()
    : m_database("brix_t"), m_admin(std::make_unique<otl_connect>())
{
    m_admin->rlogon(Brix::Testing::TestConnectionString().c_str());
    // Makes this session's current database the scratch one, which is why the process list queries
    // below must exclude CONNECTION_ID().
    Execute("USE `" + m_database.Name() + "`");
}

CAdminScratchDatabase::~CAdminScratchDatabase()
{
    try
    {
        m_admin->logoff();
    }
    catch (const std::exception&)
    {
        // The server drops the session with the test run; the database itself goes with m_database.
    }
}

void CAdminScratchDatabase::Execute(const std::string& sql)
{
    m_admin->direct_exec(sql.c_str());
    m_admin->commit();
}

std::int64_t CAdminScratchDatabase::QueryInt(const std::string& sql)
{
    otl_nocommit_stream stream(1, sql.c_str(), *m_admin);
    long long value = 0;
    // A query without rows yields 0.
    if (!stream.eof())
        stream >> value;
    stream.close();
    m_admin->commit();
    return value;
}

int CAdminScratchDatabase::CountSessions()
{
    return static_cast<int>(QueryInt("SELECT COUNT(*) FROM information_schema.processlist WHERE DB = '" +
                                     Name() + "' AND ID <> CONNECTION_ID()"));
}

int CAdminScratchDatabase::SettledSessionCount(int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Counting before the first sleep lets an already settled count return at once. On timeout the
    // last count is returned, so a failing assertion shows the real number.
    int count = CountSessions();
    while (count != expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = CountSessions();
    }
    return count;
}

std::vector<std::int64_t> CAdminScratchDatabase::SessionIds()
{
    std::vector<std::int64_t> ids;
    // The 50 is the fetch buffer size, not a limit on the rows returned.
    otl_nocommit_stream stream(50,
                               ("SELECT ID FROM information_schema.processlist WHERE DB = '" + Name() +
                                "' AND ID <> CONNECTION_ID()")
                                   .c_str(),
                               *m_admin);
    while (!stream.eof())
    {
        long long id = 0;
        stream >> id;
        ids.push_back(id);
    }
    stream.close();
    m_admin->commit();
    return ids;
}

void CAdminScratchDatabase::Kill(std::int64_t sessionId)
{
    // A plain KILL ends the whole connection, not just its running statement.
    Execute("KILL " + std::to_string(sessionId));
}

std::int64_t SessionId(otl_connect& connect)
{
    otl_nocommit_stream stream(1, "SELECT CONNECTION_ID()", connect);
    long long id = 0;
    stream >> id;
    stream.close();
    return id;
}

std::map<std::string, std::int64_t> ReadSessionCounters(otl_connect& connect)
{
    std::map<std::string, std::int64_t> counters;
    // The escaped underscore matches literally. Unescaped, it would match any character and let in
    // COMPRESSION, whose ON or OFF value would make std::stoll throw.
    otl_nocommit_stream stream(100,
                               "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                               "WHERE VARIABLE_NAME LIKE 'COM\\_%' OR VARIABLE_NAME = 'QUESTIONS'",
                               connect);
    while (!stream.eof())
    {
        std::string name;
        std::string value;
        stream >> name >> value;
        counters[name] = std::stoll(value);
    }
    stream.close();
    connect.commit();
    return counters;
}

}  // namespace Brix::Testing
