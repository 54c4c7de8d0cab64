/*
 * Decides whether an enrolling clone's fingerprint has changed since its first attempt. The first
 * call for a key stores the fingerprint and its time and answers no; later calls compare against
 * that record until a difference or the end of the wait turns the answer to yes. Two clocks are at
 * work: the caller's time measures the wait, while the cache's own clock ages the records. One
 * mutex guards the record map.
 */
#include "security/authentication/CloneDeviceHwfCache.h"

#include <utility>

#include "database/security/DeviceStorage.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "security/authentication/NamingPattern.h"
#include "security/common/interfaces/FingerprintComparer.h"

namespace Brix::Authentication::Server
{

namespace
{

constexpr std::int32_t kComparingStrategy = 0;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::shared_ptr<spdlog::logger> Log()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
}

}  // namespace

CCloneDeviceHwfCache::CCloneDeviceHwfCache(
    std::int64_t maxWaitMinutes, std::chrono::steady_clock::duration lifetime,
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
    std::shared_ptr<Brix::Authentication::Common::IFingerprintComparer> comparer, Clock clock)
    : m_maxWaitMinutes(maxWaitMinutes),
      m_lifetime(lifetime),
      m_devices(std::move(devices)),
      m_comparer(std::move(comparer)),
      m_clock(std::move(clock))
{
}

CCloneDeviceHwfCache::~CCloneDeviceHwfCache() = default;

bool CCloneDeviceHwfCache::HasFingerprintChanged(const std::string& key, const DeviceFingerprint& fingerprint,
                                                 std::int64_t now)
{
    // Held through the comparer and device storage calls too, so two attempts with the same new
    // key cannot both count as the first. Find and Store rely on this lock and must not take it
    // themselves, as std::mutex is not recursive.
    std::lock_guard lock(m_mutex);
    const auto record = Find(key);
    if (!record)
    {
        Log()->debug("CCloneDeviceHwfCache: handling first fingerprint");
        auto first = std::make_shared<EnrollmentInfo>();
        first->fingerprint = fingerprint;
        first->firstOccurrence = now;
        Store(key, std::move(first));
        return false;
    }
    // The first fingerprint and its time stay while the record lives: every
    // attempt is compared with them.
    const bool changed = Decide(*record, fingerprint, now);
    record->changed = changed;
    // The map already holds this pointer; storing it again renews its expiry and sweeps out
    // expired records of other keys.
    Store(key, record);
    return changed;
}

bool CCloneDeviceHwfCache::Decide(EnrollmentInfo& record, const DeviceFingerprint& fingerprint,
                                  std::int64_t now)
{
    // Once set, the flag stays for the life of the record: a later fingerprint equal to the first
    // still counts as changed.
    if (record.changed)
    {
        Log()->debug("CCloneDeviceHwfCache: re-enrollment of changed fingerprint");
        return true;
    }
    const std::int64_t elapsed = now - record.firstOccurrence;
    // A wait of 5 minutes gives 5 * 60 * 1,000,000,000 = 300,000,000,000 ns, and exactly that much
    // elapsed time already counts as changed. The test precedes the malformed check, so malformed
    // fingerprints cannot prolong the wait.
    if (elapsed >= m_maxWaitMinutes * 60 * kNanosecondsPerSecond)
    {
        Log()->warn(
            "CCloneDeviceHwfCache: fingerprint change hasn't occurred during expected {} minutes - treating "
            "it "
            "as changed",
            m_maxWaitMinutes);
        return true;
    }
    // A malformed fingerprint neither ends the wait nor counts as a change.
    if (m_devices->IsFingerprintMalformed(fingerprint))
    {
        Log()->debug("CCloneDeviceHwfCache: handling malformed fingerprint");
        return false;
    }
    std::int32_t difference = 0;
    // The comparer's verdict alone decides here; the difference only goes to the log.
    if (m_comparer->IsSimilar(fingerprint, record.fingerprint, difference, kComparingStrategy))
    {
        Log()->debug(
            "CCloneDeviceHwfCache: handling fingerprint equal to or similar to first one with difference: "
            "{}. "
            "Time since first occurrence = {}s, timeout = {}s",
            difference, elapsed / kNanosecondsPerSecond, m_maxWaitMinutes * 60);
        return false;
    }
    Log()->debug("CCloneDeviceHwfCache: handling changed fingerprint fingerprint with difference: {}",
                 difference);
    return true;
}

void CCloneDeviceHwfCache::Remove(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    // An unknown key is ignored. After a removal the next attempt with the key is a first one
    // again.
    m_records.erase(key);
}

bool CCloneDeviceHwfCache::FindMatchingPattern(std::string hostName, const NamingPatterns& patterns,
                                               NamingPattern& matched)
{
    return FindMatchingNamingPattern(hostName, patterns, matched);
}

std::shared_ptr<CCloneDeviceHwfCache::EnrollmentInfo> CCloneDeviceHwfCache::Find(const std::string& key)
{
    const auto found = m_records.find(key);
    if (found == m_records.end())
        return nullptr;
    const auto now = m_clock();
    if (Expired(found->second.lastUse, now))
    {
        // With the old record gone, the caller starts over with a new first fingerprint and a new
        // wait.
        m_records.erase(found);
        return nullptr;
    }
    found->second.lastUse = now;
    return found->second.info;
}

void CCloneDeviceHwfCache::Store(const std::string& key, std::shared_ptr<EnrollmentInfo> info)
{
    const auto now = m_clock();
    m_records[key] = Entry{std::move(info), now};
    // The entry just written has age 0 and survives the sweep as long as the lifetime is positive.
    std::erase_if(m_records, [&](const auto& record) { return Expired(record.second.lastUse, now); });
}

bool CCloneDeviceHwfCache::Expired(std::chrono::steady_clock::time_point lastUse,
                                   std::chrono::steady_clock::time_point now) const
{
    return now - lastUse >= m_lifetime;
}

}  // namespace Brix::Authentication::Server
