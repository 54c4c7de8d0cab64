#pragma once

#include <map>
#include <mutex>
#include <string>

#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Testing
{

/// Keeps the latest text of every status entry written while it is the
/// process's status logger.
class CStatusCapture : public Products::Common::Brix::TraceLog::IStatusLogger
{
public:
    void AddStatusLog(const std::string& text, const std::string& scope) override
    {
        std::lock_guard lock(m_mutex);
        m_entries[scope] = text;
    }
    /// The entry's text; empty when it was never written.
    std::string Entry(const std::string& scope)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(scope);
        return found == m_entries.end() ? std::string() : found->second;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_entries;
};

}  // namespace Brix::Testing
