/*
 * Collects the latest report of each scope and writes them as an HTML page after a delay. The
 * first report after a write starts a writer thread that sleeps and then renders the entries as
 * they stand at that moment, so reports made during the sleep share one write. m_lock guards the
 * entries, the thread handle and the pending flag. The destructor interrupts a sleeping writer and
 * joins it.
 */
#include "infrastructure/logging/StatusLogger.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <tuple>
#include <vector>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/thread/thread.hpp>

#include "infrastructure/logging/ProcessStatistics.h"

namespace Products::Common::Brix::TraceLog
{

namespace
{

constexpr std::chrono::seconds kDefaultWriteDelay{20};

// The script counts refreshCount down from 4 once a second and reloads on the fifth tick; the
// button halts the count. The center element and the table stay open here, and WriteStatusPage
// closes them.
const char* const kPageHead =
    "<!DOCTYPE html>"
    "<html>"
    "<head>"
    "<style>"
    "html, body { background-color: #FFFFFF; height: 100%; "
    "font-family: \"Segoe UI\", \"Helvetica Neue\", Helvetica, Arial, sans-serif; } "
    "table.main, th.main, td.main { border: 1px solid #D2D2D2; text-align: left; } "
    "table.main { border-collapse: collapse; width: 70%; } "
    "th, td { padding: 3px; }"
    "</style>"
    "<title>Status Log</title>"
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">"
    "</head>"
    "<body>"
    "<script>"
    "var paused = false; var refreshCount = 4; "
    "setInterval(function() { if (!paused) { if (refreshCount == 0) { location.reload(); } "
    "else { refreshCount--; } } }, 1000); "
    "function pause() { paused = !paused; document.getElementById(\"pauseButton\").innerHTML = "
    "paused ? \"Start Refreshing\" : \"Stop Refreshing\"; }"
    "</script>"
    "<center>"
    "<h1>Status Log</h1>"
    "<p><button id=\"pauseButton\" onclick=\"pause()\">Stop Refreshing</button></p>"
    "<table class=\"main\" border=\"1\">"
    "<tr>"
    "<th class=\"main\">Scope</th>"
    "<th class=\"main\">Time (UTC)</th>"
    "<th class=\"main\">Text</th>"
    "</tr>"
    "\n\n";

// CR and LF each separate on their own: "a\r\nb" gives "a", "" and "b". An empty text gives one
// empty line, so front() on the result is valid.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    boost::algorithm::split(lines, text, boost::algorithm::is_any_of("\r\n"));
    return lines;
}

}  // namespace

CStatusLogger::CStatusLogger(const std::string& pagePath) : CStatusLogger(pagePath, kDefaultWriteDelay) {}

CStatusLogger::CStatusLogger(const std::string& pagePath, std::chrono::milliseconds writeDelay, Clock clock)
    : m_pagePath(pagePath), m_writeDelay(writeDelay), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return boost::posix_time::second_clock::universal_time(); };
}

CStatusLogger::~CStatusLogger()
{
    std::shared_ptr<boost::thread> writer;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        writer = m_writer;
        if (writer && m_writePending)
        {
            writer->interrupt();
        }
    }
    // Joined after the lock is released, because a writer past its sleep needs m_lock to finish
    // and would otherwise wait for this thread while this thread waits for it.
    if (writer && writer->joinable())
    {
        writer->join();
    }
}

void CStatusLogger::AddStatusLog(const std::string& text, const std::string& scope)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const boost::posix_time::ptime now = m_clock();
    m_entries[scope] = std::make_pair(now, text);
    // The waiting writer reads m_entries when it wakes, so a report 5 seconds into a 20-second
    // delay still gets onto that page 15 seconds later.
    if (m_writePending)
    {
        return;
    }
    // With no write pending the old thread has already given up m_lock, so joining it while
    // holding the lock is brief and cannot deadlock.
    if (m_writer && m_writer->joinable())
    {
        m_writer->join();
    }
    // Marked pending only once the thread runs, so a failed start leaves the
    // next report free to schedule a write.
    m_writer = std::make_shared<boost::thread>([this] { DelayedWrite(); });
    // m_lock is still held, so even with a zero delay the new thread cannot clear the flag before
    // it is set here.
    m_writePending = true;
}

void CStatusLogger::DelayedWrite()
{
    try
    {
        boost::this_thread::sleep_for(boost::chrono::milliseconds(m_writeDelay.count()));
    }
    catch (const boost::thread_interrupted&)
    {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    try
    {
        WriteStatusPage();
    }
    catch (const std::exception& error)
    {
        // An exception leaving the thread function would end the program, so it is reported here.
        // The flag below is cleared all the same, which lets the next report try again.
        std::cerr << "Writing the status page " << m_pagePath << " failed: " << error.what() << std::endl;
    }
    m_writePending = false;
}

// Looks at the first line alone, for "error" in any letter case and then for "OK" in capitals.
// "Error: not OK" gives 2, "ok" gives 0, and "Ready\nerror 5" gives 0.
int CStatusLogger::GetPriority(const std::string& text)
{
    const std::string firstLine = SplitLines(text).front();
    if (boost::algorithm::to_lower_copy(firstLine).find("error") != std::string::npos)
    {
        return 2;
    }
    if (firstLine.find("OK") != std::string::npos)
    {
        return 1;
    }
    return 0;
}

std::string CStatusLogger::FormatRow(const std::string& scope, const std::string& time,
                                     const std::string& text)
{
    const std::vector<std::string> lines = SplitLines(text);
    std::string background;
    std::string font;
    // The colours go to the scope cell alone; priority 0 leaves both attributes empty.
    switch (GetPriority(text))
    {
        case 2:
            background = " bgcolor=\"#f9e7e6\"";
            font = " color=\"#e04239\"";
            break;
        case 1:
            background = " bgcolor=\"#eef7e3\"";
            font = " color=\"#8dc640\"";
            break;
        default:
            break;
    }
    std::string row = "<tr>";
    row += "<td class=\"main\"" + background + "><font" + font + ">" + scope + "</font></td>\n";
    row += "<td class=\"main\">" + time + "</td>\n";
    row += "<td class=\"main\">";
    if (!lines.empty())
    {
        row += lines.front();
        if (lines.size() > 1)
        {
            row += "<ul>";
            for (std::size_t i = 1; i < lines.size(); ++i)
            {
                row += "<li>" + lines[i] + "</li>";
            }
            row += "</ul>";
        }
    }
    row += "</td>";
    row += "</tr>\n\n";
    return row;
}

// The caller must hold m_lock, since the entries are read here without locking.
void CStatusLogger::WriteStatusPage()
{
    if (m_pagePath.empty())
    {
        return;
    }
    std::ofstream page(m_pagePath, std::ios::out | std::ios::trunc);
    if (!page.is_open())
    {
        return;
    }
    page << kPageHead;

    using RowKey = std::tuple<int, boost::posix_time::ptime, std::string>;
    // Descending order over priority, time and scope: an error from 10:00 comes before a success
    // from 10:05. The scope makes the key unique, so two entries with the same priority and second
    // both keep their row.
    std::map<RowKey, std::string, std::greater<RowKey>> rows;
    for (const auto& [scope, entry] : m_entries)
    {
        const auto& [time, text] = entry;
        rows.emplace(RowKey(GetPriority(text), time, scope),
                     FormatRow(scope, boost::posix_time::to_simple_string(time), text));
    }
    for (const auto& row : rows)
    {
        page << row.second;
    }
    page << "</table>";

    std::string upTime;
    boost::posix_time::ptime startTime(boost::posix_time::not_a_date_time);
    std::uint64_t kernelTime = 0, userTime = 0, residentKiB = 0, programSize = 0, programSize2 = 0,
                  freeMiB = 0, readKiB = 0, writtenKiB = 0, otherKiB = 0;
    float kernelPercent = 0, userPercent = 0;
    ::Brix::Common::TraceLog::GetProcessStatistics(upTime, startTime, kernelTime, kernelPercent, userTime,
                                                   userPercent, residentKiB, programSize, programSize2,
                                                   freeMiB, readKiB, writtenKiB, otherKiB);

    page << "<h2>Performance</h2>"
         << "<table class=\"main\" border=\"1\">"
         << "<tr>"
         << "<th class=\"main\">Indicator</th>"
         << "<th class=\"main\">Value</th>"
         << "</tr>"
         << "\n\n";
    page << "<tr><td class=\"main\">Up time</td><td class=\"main\">" << upTime << "</td></tr>\n";
    // Whole-number division drops the remainder, so 2047 KiB prints as 1 MB.
    page << "<tr><td class=\"main\">Memory private usage</td><td class=\"main\">" << residentKiB / 1024
         << " MB</td></tr>\n";
    page << "<tr><td class=\"main\">Available physical memory</td><td class=\"main\">" << freeMiB
         << " MB</td></tr>\n";
    page << "</table>\n\n";
    // Read from the system clock and not from m_clock, so a replaced clock changes the row times
    // but not this line.
    page << "<br/>Generated at "
         << boost::posix_time::to_simple_string(boost::posix_time::second_clock::universal_time()) << " UTC ("
         << boost::posix_time::to_simple_string(boost::posix_time::second_clock::local_time())
         << " local time)"
         << "</center>"
         << "</body>"
         << "</html>";
}

}  // namespace Products::Common::Brix::TraceLog
