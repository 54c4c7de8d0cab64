/*
 * Translates between the message types and log types of one descriptor, which may lack a delta
 * side. The getters for delta and status numbers throw without one, while IsDelta simply answers
 * false.
 */
#include "database/logs/LogMessageDescriptor.h"

#include <stdexcept>

namespace Brix::Common::Logs
{

std::int32_t CLogMessageDescriptor::GetDeltaMessageType() const
{
    if (!m_hasDelta)
        throw std::runtime_error("Invalid message type for delta log");
    return m_deltaMessageType;
}

std::int32_t CLogMessageDescriptor::GetStatusMessageType() const
{
    if (!m_hasDelta)
        throw std::runtime_error("Invalid message type for delta log");
    return m_statusMessageType;
}

std::int32_t CLogMessageDescriptor::GetDeltaLogType() const
{
    if (!m_hasDelta)
        throw std::runtime_error("Invalid log type for delta log");
    return m_deltaLogType;
}

std::int32_t CLogMessageDescriptor::GetLogType(std::int32_t messageType) const
{
    // The flag is tested first so that a delta number is not matched when there is no delta. A
    // status message type is not looked for here, although IsDelta accepts it.
    if (m_hasDelta && messageType == m_deltaMessageType)
        return m_deltaLogType;
    if (messageType == m_eventMessageType)
        return m_eventLogType;
    throw std::runtime_error("The message type is not from this message descriptor");
}

bool CLogMessageDescriptor::IsDelta(std::int32_t messageType) const
{
    return m_hasDelta && (messageType == m_deltaMessageType || messageType == m_statusMessageType);
}

std::int32_t CLogMessageDescriptor::GetMessageTypeOfLogType(std::int32_t logType) const
{
    // Whatever is not the delta log type gets the event message type, without a check or an
    // exception.
    return IsDeltaLogType(logType) ? m_deltaMessageType : m_eventMessageType;
}

}  // namespace Brix::Common::Logs
