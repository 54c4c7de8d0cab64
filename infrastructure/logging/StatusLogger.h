#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include <boost/date_time/posix_time/ptime.hpp>

namespace boost
{
class thread;
}  // namespace boost

namespace Products::Common::Brix::TraceLog
{

/// Receiver of status reports: the latest text per named scope.
class IStatusLogger
{
public:
    virtual ~IStatusLogger() = default;
    /// Records `text` as the latest status of `scope`. Safe on any thread.
    virtual void AddStatusLog(const std::string& text, const std::string& scope) = 0;
};

/// Status logger that drops every report.
class CNullStatusLogger : public IStatusLogger
{
public:
    void AddStatusLog(const std::string&, const std::string&) override {}
};

/// Keeps the latest status text and time (UTC) of every scope and rewrites
/// the HTML status page in the background, at most once per write delay (20
/// seconds), with one row per scope (errors first, then successes, then the
/// rest, newest first) and a few process figures. An empty page path
/// disables writing. Reports that arrive in the last delay before
/// destruction do not reach the page.
class CStatusLogger : public IStatusLogger
{
public:
    /// The clock that stamps each report (UTC, whole seconds).
    using Clock = std::function<boost::posix_time::ptime()>;

    explicit CStatusLogger(const std::string& pagePath);
    /// `writeDelay` replaces the 20-second delay between a change and the write;
    /// `clock`, when given, replaces the system clock for the reports' times.
    CStatusLogger(const std::string& pagePath, std::chrono::milliseconds writeDelay, Clock clock = {});
    ~CStatusLogger() override;

    CStatusLogger(const CStatusLogger&) = delete;
    CStatusLogger& operator=(const CStatusLogger&) = delete;

    /// Updates the scope's entry and, unless a write is pending, schedules one
    /// on a new writer thread. Throws boost::thread_resource_error when the
    /// thread cannot be started (the entry is updated by then).
    void AddStatusLog(const std::string& text, const std::string& scope) override;

    /// The table row of one entry, as written on the page.
    static std::string FormatRow(const std::string& scope, const std::string& time, const std::string& text);
    /// Row priority of a text: 2 error, 1 success, 0 neutral.
    static int GetPriority(const std::string& text);

private:
    void DelayedWrite();
    void WriteStatusPage();

    std::string m_pagePath;
    std::unordered_map<std::string, std::pair<boost::posix_time::ptime, std::string>> m_entries;
    std::mutex m_lock;
    std::shared_ptr<boost::thread> m_writer;
    bool m_writePending = false;
    std::chrono::milliseconds m_writeDelay;
    Clock m_clock;
};

}  // namespace Products::Common::Brix::TraceLog
