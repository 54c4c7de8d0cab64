/*
 * Decides from a reported backlog whether log publishing is held back, and writes a status text
 * when that state changes. The limits come from the environment or the constructor. Update stores
 * the backlog and moves the state, while IsThrottled only evaluates the same Rule; both take the
 * mutex, which Rule itself expects to be held.
 */
#include "network/replication/Throttling.h"

#include <cstdlib>
#include <locale>
#include <sstream>

#include "infrastructure/logging/StatusLogger.h"
#include "network/replication/SaturatedTime.h"

namespace Brix::Replication
{

namespace
{

constexpr const char* kScope = "Replication Throttling";

std::int64_t FromEnvironment(const char* name, std::int64_t fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty also ends at the fallback, since ParseNumber rejects empty
    // text.
    if (value == nullptr)
        return fallback;
    return CThrottling::ParseNumber(value).value_or(fallback);
}

// Seconds as nanoseconds, clamped to what nanoseconds can hold: a huge
// minimum holds throttling as long as the clock goes, a hugely negative one
// never holds it.
std::chrono::nanoseconds SecondsClamped(std::int64_t seconds)
{
    using std::chrono::nanoseconds;
    // The cast drops the fraction, so 9223372036 seconds still converts exactly, while 9223372037
    // would overflow and becomes the maximum.
    constexpr auto most = std::chrono::duration_cast<std::chrono::seconds>(nanoseconds::max()).count();
    constexpr auto least = std::chrono::duration_cast<std::chrono::seconds>(nanoseconds::min()).count();
    if (seconds > most)
        return nanoseconds::max();
    if (seconds < least)
        return nanoseconds::min();
    return std::chrono::seconds(seconds);
}

}  // namespace

std::optional<std::int64_t> CThrottling::ParseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::istringstream stream(text);
    stream.imbue(std::locale());
    std::int64_t value = 0;
    // Without noskipws, leading blanks would be accepted.
    stream >> std::noskipws >> value;
    // Overflow sets the fail state, and text left over, as in "12x", keeps the stream from
    // reaching its end.
    if (stream.fail() || !stream.eof())
        return std::nullopt;
    return value;
}

std::shared_ptr<CThrottling> CThrottling::CreateFromEnvironment(
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status, Clock clock)
{
    return std::make_shared<CThrottling>(
        FromEnvironment("QUOR_REPLICATION_MAX_UNPROCESSED_LOGS", kDefaultMaximum),
        FromEnvironment("QUOR_REPLICATION_MIN_THROTTLE_TIME_SECONDS", kDefaultMinimumSeconds),
        std::move(status), std::move(clock));
}

CThrottling::CThrottling(std::int64_t maximum, std::int64_t minimumSeconds,
                         std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status, Clock clock)
    : m_maximum(maximum),
      m_minimum(SecondsClamped(minimumSeconds)),
      m_status(std::move(status)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

// Inside the hold time the backlog does not matter. Otherwise the limit itself is still allowed:
// with a maximum of 1000000, throttling needs 1000001.
bool CThrottling::Rule() const
{
    if (m_throttling && m_clock() < m_until)
        return true;
    return m_unprocessed > m_maximum;
}

void CThrottling::Update(std::int64_t unprocessed)
{
    std::lock_guard lock(m_mutex);
    m_unprocessed = unprocessed;
    const bool throttle = Rule();
    if (!m_throttling && throttle)
    {
        if (m_status)
            m_status->AddStatusLog(
                "Current throttling state is: THROTTLED\nCurrent logs count in buffer is: " +
                    std::to_string(m_unprocessed) + ". Max limit is: " + std::to_string(m_maximum),
                kScope);
        // Set only on entry, so a backlog that stays high does not extend the hold.
        m_until = SaturatedAdd(m_clock(), m_minimum);
        m_throttling = true;
    }
    else if (m_throttling && !throttle)
    {
        if (m_status)
            m_status->AddStatusLog(
                "Current throttling state is: OK\nMax logs count is: " + std::to_string(m_maximum), kScope);
        m_throttling = false;
    }
}

// Can turn false as soon as the hold time is over, while m_throttling and the status text wait for
// the next Update.
bool CThrottling::IsThrottled()
{
    std::lock_guard lock(m_mutex);
    return Rule();
}

}  // namespace Brix::Replication
