#pragma once

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "infrastructure/logging/StatusLogger.h"

namespace Brix::Testing
{

/// A status logger that keeps the latest text and the number of writes per
/// section; with `failing` set every write throws instead.
class CRecordingStatusLogger : public Products::Common::Brix::TraceLog::IStatusLogger
{
public:
    void AddStatusLog(const std::string& text, const std::string& scope) override
    {
        std::lock_guard lock(m_mutex);
        if (failing)
            throw std::runtime_error("status logger switched off");
        m_texts[scope] = text;
        ++m_writes[scope];
    }
    std::string Text(const std::string& scope)
    {
        std::lock_guard lock(m_mutex);
        return m_texts[scope];
    }
    int Writes(const std::string& scope)
    {
        std::lock_guard lock(m_mutex);
        return m_writes[scope];
    }

    bool failing = false;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_texts;
    std::map<std::string, int> m_writes;
};

}  // namespace Brix::Testing
