#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Database
{

/// A range of change sequence numbers: (from, to]; -1 leaves that side open.
struct CsnRange
{
    std::int64_t from = -1;
    std::int64_t to = -1;
};

/// One row of fact_fe_threat_event.
struct ThreatFactRow
{
    /// 0 when NULL.
    std::int64_t product = 0;
    std::int64_t csn = 0;
    /// Nil when NULL or empty.
    boost::uuids::uuid detectionEventId{};
};

/// One stored mute decision of the detection-and-response product.
struct MuteLogRow
{
    /// Nil when NULL.
    boost::uuids::uuid userUuid{};
    /// 0 when NULL.
    std::int64_t product = 0;
    bool muted = false;
    /// -1 while the decision names no threat yet, and for a decision
    /// without a detection event identifier.
    std::int64_t threatCsn = -1;
    boost::uuids::uuid detectionEventId{};
    std::int64_t csn = 0;
};

/// A threat fact's CSN with its detection event identifier (nil when NULL or empty).
struct CsnDetectionPair
{
    std::int64_t csn = 0;
    boost::uuids::uuid detectionEventId{};
};

/// One mute request of the detection-and-response product for a stored row.
struct MuteRequestItem
{
    /// 8-4-4-4-12 hexadecimal text; empty for none.
    std::string userUuid;
    bool muted = false;
    std::int64_t csn = 0;
};

/// A stored row that a mute request names, with the request's flag and user.
struct MuteInfoRow
{
    std::int64_t tag = 0;
    boost::uuids::uuid detectionEventId{};
    bool muted = false;
    boost::uuids::uuid userUuid{};
    std::int64_t csn = 0;
};

/// Resolves the mute decisions that the detection-and-response product sends
/// onto the server's threats, loads decisions and threat facts by change
/// sequence number and deletes decisions once applied. Every operation runs
/// and commits its own transaction on the caller's thread; the caller keeps
/// every position. Failures are exceptions.
class IMuteFromORVATHToBRIXMapper : public IMapper
{
public:
    /// Gives the unresolved decisions in the range whose detection is in the
    /// detection table of the log type (88, 93, 102, 162, 166 or 222; any
    /// other throws before any statement) the threat's CSN.
    virtual void UpdateThreatMuteFromThreat(const CsnRange& range, std::int32_t logType) = 0;
    /// Appends the threat facts above `fromCsn` in CSN order; `lastCsn` ends
    /// at the largest one loaded and keeps its value when none qualifies.
    virtual void LoadFromThreatTable(std::vector<ThreatFactRow>& rows, std::int64_t fromCsn,
                                     std::int64_t& lastCsn) = 0;
    /// Appends the decisions in (fromCsn, toCsn] in CSN order; `toCsn` ends
    /// at the largest one loaded and keeps its value when none qualifies.
    virtual void LoadFromMuteTable(std::vector<MuteLogRow>& rows, std::int64_t fromCsn,
                                   std::int64_t& toCsn) = 0;
    /// The largest CSN of fact_fe_threat_event, 0 when it is empty.
    virtual std::int64_t GetLastThreatCSN() = 0;
    /// The largest CSN of the decisions, 0 when there is none.
    virtual std::int64_t GetLastMuteCSN() = 0;
    /// Deletes the decisions with these CSNs; an empty list does nothing.
    virtual void DeleteProcessedLogs(const std::vector<std::int64_t>& csns) = 0;
};

}  // namespace Brix::Common::Database
