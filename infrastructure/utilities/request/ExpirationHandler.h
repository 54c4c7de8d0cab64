#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Request
{

/// Decides whether a request taken from a queue waited too long.
class IExpirationHandler
{
public:
    virtual ~IExpirationHandler() = default;

    /// True when the request created at `created` waited longer than allowed;
    /// `requestName` is used only in log lines.
    virtual bool IsExpired(const DataDefinition::Common::UTCTime& created,
                           const std::string& requestName) = 0;
};

/// Expires requests that waited more than a number of seconds. Once it
/// rejects a request it counts processed and rejected requests and, on the
/// first request at least 60 seconds later, writes one statistics line at
/// warning level and goes quiet again. Safe to call from several threads;
/// the clock is called under the handler's lock and must not call back.
class CExpirationHandler : public IExpirationHandler
{
public:
    using Clock = std::function<boost::posix_time::ptime()>;

    /// Without a clock the handler reads the system's UTC time to the second.
    CExpirationHandler(std::shared_ptr<spdlog::logger> logger, std::int32_t maxSeconds, Clock clock = {});

    /// Throws std::out_of_range for an invalid creation date, changing nothing.
    bool IsExpired(const DataDefinition::Common::UTCTime& created, const std::string& requestName) override;

private:
    std::mutex m_mutex;
    std::shared_ptr<spdlog::logger> m_logger;
    std::int32_t m_maxSeconds;
    bool m_rejecting = false;
    boost::posix_time::ptime m_periodStart;
    std::uint32_t m_processedCount = 0;
    std::uint32_t m_rejectedCount = 0;
    Clock m_clock;
};

}  // namespace Brix::Common::Request
