#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Common::Logs
{

/// One log row by symbol number: as much of the log model's container as
/// the set-up's data upgrade and the recovery of backed-up logs use.
class ISymbolContainer
{
public:
    virtual ~ISymbolContainer() = default;

    virtual bool HasValue(std::uint64_t symbol) const = 0;
    virtual std::string GetText(std::uint64_t symbol) const = 0;
    virtual void SetText(std::uint64_t symbol, const std::string& value) = 0;
};

/// The key-frame number, sequence number and log type of one log.
struct CMetadata
{
    CMetadata(std::int32_t logType, std::int64_t sequenceNumber, std::int64_t keyFrameNumber)
        : logtype(logType), sequenceno(sequenceNumber), keyframeno(keyFrameNumber)
    {
    }
    std::int32_t logtype;
    std::int64_t sequenceno;
    std::int64_t keyframeno;
};

}  // namespace Brix::Common::Logs
