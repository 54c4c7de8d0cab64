/*
 * Wraps a log record's metadata in a shared protobuf message, copied from a given one or filled
 * from single numbers.
 */
#include "database/logs/Metadata.h"

#include <stdexcept>

#include "DataDefinition/Logs/LogType.sym.pb.h"

namespace Brix::Common::Logs
{

CMetadata::CMetadata(const DataDefinition::Logs::LogMetadata& metadata)
    : m_metadata(std::make_shared<DataDefinition::Logs::LogMetadata>(metadata))
{
}

CMetadata::CMetadata(std::int32_t logType, std::int64_t sequenceNumber, std::int64_t keyFrameNumber)
    : m_metadata(std::make_shared<DataDefinition::Logs::LogMetadata>())
{
    m_metadata->set_keyframeno(keyFrameNumber);
    m_metadata->set_sequenceno(sequenceNumber);
    m_metadata->set_logtype(logType);
}

std::int32_t CMetadata::GetLogType() const
{
    const auto logType = static_cast<std::int32_t>(m_metadata->logtype());
    // The constructors take the number unchecked, so metadata with an unknown log type can be held
    // and passed on and fails when the type is read.
    if (!DataDefinition::Logs::LogType_IsValid(logType))
        throw std::runtime_error("Unknown log type in metadata");
    return logType;
}

}  // namespace Brix::Common::Logs
