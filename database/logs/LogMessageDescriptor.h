#pragma once

#include <cstdint>

namespace Brix::Common::Logs
{

/// The numbers of one log type: its bus message types (event; delta and
/// status for a status log type) and its log types (event; delta for a
/// status log type). Without delta the event numbers stand for all.
class CLogMessageDescriptor
{
public:
    /// A status log type.
    CLogMessageDescriptor(std::int32_t deltaMessageType, std::int32_t eventMessageType,
                          std::int32_t statusMessageType, std::int32_t deltaLogType,
                          std::int32_t eventLogType)
        : m_hasDelta(true),
          m_statusMessageType(statusMessageType),
          m_deltaMessageType(deltaMessageType),
          m_eventMessageType(eventMessageType),
          m_deltaLogType(deltaLogType),
          m_eventLogType(eventLogType)
    {
    }
    /// An event log type.
    CLogMessageDescriptor(std::int32_t eventMessageType, std::int32_t eventLogType)
        : m_hasDelta(false),
          m_statusMessageType(eventMessageType),
          m_deltaMessageType(eventMessageType),
          m_eventMessageType(eventMessageType),
          m_deltaLogType(eventLogType),
          m_eventLogType(eventLogType)
    {
    }

    bool HasDelta() const { return m_hasDelta; }
    std::int32_t GetEventMessageType() const { return m_eventMessageType; }
    std::int32_t GetEventLogType() const { return m_eventLogType; }
    /// Throw "Invalid message type for delta log" without delta.
    std::int32_t GetDeltaMessageType() const;
    std::int32_t GetStatusMessageType() const;
    /// Throws "Invalid log type for delta log" without delta.
    std::int32_t GetDeltaLogType() const;

    /// The log type of records sent under the message type: the delta log
    /// type for the delta message type, the event log type for the event
    /// message type; anything else (the status message type included) throws
    /// "The message type is not from this message descriptor".
    std::int32_t GetLogType(std::int32_t messageType) const;
    /// True for the delta and the status message type of a status log type.
    bool IsDelta(std::int32_t messageType) const;
    bool IsDeltaMessageType(std::int32_t messageType) const { return IsDelta(messageType); }
    /// The delta message type for the delta log type, else the event one.
    std::int32_t GetMessageTypeOfLogType(std::int32_t logType) const;
    bool IsEventLogType(std::int32_t logType) const { return logType == m_eventLogType; }
    bool IsDeltaLogType(std::int32_t logType) const { return m_hasDelta && logType == m_deltaLogType; }
    bool IsEventSymbolType(std::int32_t logType) const { return IsEventLogType(logType); }
    bool IsDeltaSymbolType(std::int32_t logType) const { return IsDeltaLogType(logType); }

private:
    bool m_hasDelta;
    std::int32_t m_statusMessageType;
    std::int32_t m_deltaMessageType;
    std::int32_t m_eventMessageType;
    std::int32_t m_deltaLogType;
    std::int32_t m_eventLogType;
};

/// The same numbers under the name the log messages use.
using CLogTypeSymbols = CLogMessageDescriptor;

}  // namespace Brix::Common::Logs
