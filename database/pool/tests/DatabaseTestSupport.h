#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

/// Collects the lines written under the database, replication and reports logging scopes.
class CCaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> Lines();
    bool Contains(const std::string& text);
    void Clear();

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

/// The sink attached to the database, replication and reports scopes' loggers for the
/// whole test program.
std::shared_ptr<CCaptureSink> DatabaseLog();

/// A scratch database (see CScratchDatabase) with an
/// administrative connection of its own; the connections of the code under
/// test can be counted by their current database.
class CAdminScratchDatabase
{
public:
    CAdminScratchDatabase();
    ~CAdminScratchDatabase();
    CAdminScratchDatabase(const CAdminScratchDatabase&) = delete;
    CAdminScratchDatabase& operator=(const CAdminScratchDatabase&) = delete;

    const std::string& Name() const { return m_database.Name(); }
    /// The test server's connection string pointing at this database.
    const std::string& ConnectionString() const { return m_database.ConnectionString(); }
    /// Sessions on the server whose current database is this one (the
    /// administrative connection is not among them).
    int CountSessions();
    /// The session count once it reaches `expected`, or whatever it is after
    /// five seconds: the server drops a closed session a moment after the
    /// client has disconnected, so counts that fall are read this way.
    int SettledSessionCount(int expected);
    /// Server session identifiers of those sessions.
    std::vector<std::int64_t> SessionIds();
    void Kill(std::int64_t sessionId);
    /// Runs a statement on the administrative connection and commits.
    void Execute(const std::string& sql);
    /// The first column of the first row as an integer.
    std::int64_t QueryInt(const std::string& sql);
    otl_connect& Admin() { return *m_admin; }

private:
    // Declared first so that the administrative connection is closed before the database is dropped.
    CScratchDatabase m_database;
    std::unique_ptr<otl_connect> m_admin;
};

/// The server session identifier of an ODBC connection.
std::int64_t SessionId(otl_connect& connect);

/// The session's own statement counters (the COM_ counters and QUESTIONS,
/// under the server's upper-case names), read on the connection by a data
/// statement and committed, so that nothing is left to roll back or reset.
std::map<std::string, std::int64_t> ReadSessionCounters(otl_connect& connect);

}  // namespace Brix::Testing
