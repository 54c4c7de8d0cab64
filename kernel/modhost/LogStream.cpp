/*
 * Gathers the pieces of one message and writes them in a single call on destruction. The threshold
 * is tested once, at construction; a null m_logger then marks the stream as off.
 */
#include "kernel/modhost/LogStream.h"

namespace Products::Common::Brix::TraceLog
{

CLogStream::CLogStream(std::shared_ptr<ILogger> logger, int level, std::string loggerName)
    : m_logger(logger && level >= logger->GetLevel() ? std::move(logger) : nullptr),
      m_level(level),
      m_loggerName(std::move(loggerName))
{
}

CLogStream::CLogStream(CLogStream&& other) noexcept
    : m_logger(std::move(other.m_logger)),
      m_level(other.m_level),
      m_loggerName(std::move(other.m_loggerName)),
      m_text(std::move(other.m_text))
{
    // The moved-from stream's destructor then writes nothing, so the message appears once.
    other.m_logger.reset();
}

CLogStream::~CLogStream()
{
    if (!m_logger)
    {
        return;
    }
    const auto text = m_text.str();
    if (!text.empty())
    {
        m_logger->Write(text, m_level, m_loggerName);
    }
}

}  // namespace Products::Common::Brix::TraceLog
