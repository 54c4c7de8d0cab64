#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "kernel/interfaces/Logger.h"

namespace Products::Common::Brix::TraceLog
{

/// Collects one log line and hands it to the logger when it goes: the text,
/// its level and the logger name. It collects only when the level is at
/// least the logger's threshold; without a logger it writes nothing.
class CLogStream
{
public:
    CLogStream(std::shared_ptr<ILogger> logger, int level, std::string loggerName);
    CLogStream(CLogStream&& other) noexcept;
    CLogStream(const CLogStream&) = delete;
    CLogStream& operator=(const CLogStream&) = delete;
    CLogStream& operator=(CLogStream&&) = delete;
    /// Writes the collected text, when there is any.
    ~CLogStream();

    bool IsEnabled() const { return m_logger != nullptr; }

    template <typename T>
    CLogStream& operator<<(const T& value)
    {
        if (m_logger)
        {
            m_text << value;
        }
        return *this;
    }

private:
    std::shared_ptr<ILogger> m_logger;
    int m_level;
    std::string m_loggerName;
    std::ostringstream m_text;
};

}  // namespace Products::Common::Brix::TraceLog
