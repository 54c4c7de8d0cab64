#pragma once

#include <cstdint>
#include <memory>

#include "DataDefinition/Logs/logmetadata_proto.pb.h"

namespace Brix::Common::Logs
{

/// The key-frame number, sequence number and log type that travel with a
/// log record through the intake.
class IMetadata
{
public:
    virtual ~IMetadata() = default;

    virtual std::int64_t GetKeyframeNo() const = 0;
    virtual std::int64_t GetSequenceNo() const = 0;
    /// Throws "Unknown log type in metadata" when the number is no LogType.
    virtual std::int32_t GetLogType() const = 0;
    /// The message itself, shared with every holder.
    virtual std::shared_ptr<DataDefinition::Logs::LogMetadata> GetProtobuf() const = 0;
};

class CMetadata : public IMetadata
{
public:
    explicit CMetadata(const DataDefinition::Logs::LogMetadata& metadata);
    /// Numbers not given are -1.
    explicit CMetadata(std::int32_t logType, std::int64_t sequenceNumber = -1,
                       std::int64_t keyFrameNumber = -1);

    std::int64_t GetKeyframeNo() const override { return m_metadata->keyframeno(); }
    std::int64_t GetSequenceNo() const override { return m_metadata->sequenceno(); }
    std::int32_t GetLogType() const override;
    std::shared_ptr<DataDefinition::Logs::LogMetadata> GetProtobuf() const override { return m_metadata; }

    void SetKeyframeNo(std::int64_t keyFrameNumber) { m_metadata->set_keyframeno(keyFrameNumber); }

private:
    std::shared_ptr<DataDefinition::Logs::LogMetadata> m_metadata;
};

}  // namespace Brix::Common::Logs
