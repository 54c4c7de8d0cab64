/*
 * Compares a request's creation time with the clock, logs the result at debug level and keeps the
 * counts of one rejection period. The first expired request opens a period, later calls add to its
 * counts, and the first call that finds it old enough writes the warning and closes it. One lock
 * covers the whole decision, so the counts and the start of the period change together.
 */
#include "infrastructure/utilities/request/ExpirationHandler.h"

#include <spdlog/spdlog.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "infrastructure/utilities/request/UtcTimePoint.h"

namespace Brix::Common::Request
{

namespace
{

// The largest 64-bit microsecond count in whole seconds: what an infinite or
// undefined difference counts as.
constexpr std::int64_t kUnboundedSeconds = 9223372036854;

// Drops the fraction towards zero, so 30.9 seconds count as 30. Special values are handled first
// because they have no meaningful microsecond count.
std::int64_t WholeSeconds(const boost::posix_time::time_duration& difference)
{
    if (difference.is_pos_infinity() || difference.is_not_a_date_time())
        return kUnboundedSeconds;
    if (difference.is_neg_infinity())
        return -kUnboundedSeconds;
    return difference.total_microseconds() / 1000000;
}

}  // namespace

CExpirationHandler::CExpirationHandler(std::shared_ptr<spdlog::logger> logger, std::int32_t maxSeconds,
                                       Clock clock)
    : m_logger(std::move(logger)), m_maxSeconds(maxSeconds), m_clock(std::move(clock))
{
    // Calling an empty std::function would throw, so a default takes its place here.
    if (!m_clock)
        m_clock = [] { return boost::posix_time::second_clock::universal_time(); };
}

bool CExpirationHandler::IsExpired(const DataDefinition::Common::UTCTime& created,
                                   const std::string& requestName)
{
    std::lock_guard lock(m_mutex);

    // Converted before any log line or counter, so that an invalid date leaves the handler as it
    // was.
    const auto creation = ToPointInTime(created);
    const auto waited = WholeSeconds(m_clock() - creation);
    // The limit itself is still allowed: with 30, a wait of 30 passes and 31 expires. A creation
    // time in the future gives a negative wait and passes.
    const bool expired = m_maxSeconds < waited;
    if (!expired)
        m_logger->debug("CExpirationHandler: request [{}]: Time unprocessed = [{}]", requestName, waited);
    else
        m_logger->debug(
            "CExpirationHandler: detected request [{}] that was left unprocessed for too long. Time "
            "unprocessed = [{}], maximum allowed time = [{}]",
            requestName, waited, m_maxSeconds);

    if (m_rejecting)
        ++(expired ? m_rejectedCount : m_processedCount);
    else if (expired)
    {
        m_rejecting = true;
        // Drops what was counted while no period was open; the request that opens the period is
        // its first rejection.
        m_processedCount = 0;
        m_rejectedCount = 1;
        m_periodStart = m_clock();
    }
    else
        ++m_processedCount;

    if (!m_rejecting)
        return expired;
    const auto elapsed = m_clock() - m_periodStart;
    // Negative infinity keeps the period open. The other special values pass the next test and are
    // reported at once.
    if (elapsed.is_neg_infinity())
        return expired;
    // 59.999999 seconds keep the period open, 60 seconds end it. A clock that was set back gives a
    // negative value and also keeps it open.
    if (!elapsed.is_special() && elapsed.total_microseconds() <= 59999999)
        return expired;
    m_logger->warn(
        "CExpirationHandler::PrintAndReset : During last {} seconds, server processed {} and rejected {} "
        "requests.",
        WholeSeconds(elapsed), m_processedCount, m_rejectedCount);
    m_rejecting = false;
    return expired;
}

}  // namespace Brix::Common::Request
