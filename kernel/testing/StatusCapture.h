#pragma once

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Testing
{

/// Keeps the latest text and the number of writes of every status entry
/// written to it; with `failing` set every write throws instead.
class CStatusCapture : public Products::Common::Brix::TraceLog::IStatusLogger
{
public:
    void AddStatusLog(const std::string& text, const std::string& scope) override
    {
        std::lock_guard lock(m_mutex);
        if (failing)
            throw std::runtime_error("status logger switched off");
        m_entries[scope] = text;
        ++m_writes[scope];
    }
    /// The entry's text; empty when it was never written.
    std::string Entry(const std::string& scope)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(scope);
        return found == m_entries.end() ? std::string() : found->second;
    }
    int Writes(const std::string& scope)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_writes.find(scope);
        return found == m_writes.end() ? 0 : found->second;
    }

    bool failing = false;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_entries;
    std::map<std::string, int> m_writes;
};

}  // namespace Brix::Testing
