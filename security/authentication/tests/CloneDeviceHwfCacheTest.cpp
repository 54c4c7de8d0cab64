// The cloned-device fingerprint cache: a clone waits until its fingerprint
// differs from the first one it enrolled with, or until the longest wait is
// over; records age on the injected monotonic clock.
#include "security/authentication/CloneDeviceHwfCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "database/security/DeviceStorage.h"
#include "kernel/testing/LogCapture.h"
#include "security/authentication/testing/EnrollmentDatabase.h"
#include "security/common/BlacklistStorage.h"
#include "security/common/FingerprintComparer.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::CCloneDeviceHwfCache;
using namespace Brix::Testing::Devices;
using namespace std::chrono_literals;

// The cache is given its attempt times in nanoseconds, so the tests multiply their offsets in
// seconds by this.
constexpr std::int64_t kSecond = 1'000'000'000;

DeviceFingerprint Clone()
{
    return Machine("clone");
}

// The clone with one of its two disks replaced: still the same machine.
DeviceFingerprint CloneWithNewDisk()
{
    // Index 1 is the second disk. A protobuf mutable accessor does not create a missing element,
    // so Machine has to supply at least two disk entries.
    auto fingerprint = Clone();
    fingerprint.mutable_hdd_data(1)->set_serial_number(Digest("replaced disk"));
    return fingerprint;
}

DeviceFingerprint CloneWithOtherSerial()
{
    return WithSerial(Clone(), "customised");
}

DeviceFingerprint MalformedClone()
{
    // Everything else stays equal to Clone(), so only the entry in the malformed list can account
    // for a different answer.
    auto fingerprint = Clone();
    fingerprint.mutable_bios_data()->add_malformed_data(DeviceFingerprint::BIOS_SERIAL_NUMBER);
    return fingerprint;
}

// Two separate times drive the cache under test. The time passed to HasFingerprintChanged measures
// the wait of five minutes, while the steady clock below ages the records, which live one hour. A
// test can move either without touching the other.
class CloneDeviceHwfCacheTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override
    {
        EnrollmentDatabaseTest::SetUp();
        auto blacklist = std::make_shared<Brix::Authentication::Common::CBlacklistStorage>();
        // The clock function reads the member at every call, so a test moves the cache's time by
        // changing clock and needs no new cache.
        cache = std::make_unique<CCloneDeviceHwfCache>(
            5, 1h, Database().Devices(),
            std::make_shared<Brix::Authentication::Common::CFingerprintComparer>(blacklist),
            [this] { return clock; });
    }

    // Declared ahead of cache and therefore destroyed after it, because the cache's clock function
    // reads this member through the fixture.
    std::chrono::steady_clock::time_point clock{};
    std::unique_ptr<CCloneDeviceHwfCache> cache;
};

// Runs each case as a sequence of attempts on one key, where the answer depends on what earlier
// attempts left in the cache. The steady clock stands still throughout, so no record expires in
// the middle of a case.
TEST_F(CloneDeviceHwfCacheTest, AnswersEachAttemptAgainstTheFirstFingerprint)
{
    // The logged text may be a fragment of the message, which lets a case leave out a difference
    // value it does not pin down.
    struct Attempt
    {
        DeviceFingerprint fingerprint;
        std::int64_t atSeconds;
        bool changed;
        std::string logged;
    };
    const std::string first = "CCloneDeviceHwfCache: handling first fingerprint";
    const std::string changed =
        "CCloneDeviceHwfCache: handling changed fingerprint fingerprint with difference: 0";
    const std::string again = "CCloneDeviceHwfCache: re-enrollment of changed fingerprint";
    const std::string malformed = "CCloneDeviceHwfCache: handling malformed fingerprint";
    const std::string waitOver =
        "CCloneDeviceHwfCache: fingerprint change hasn't occurred during expected 5 minutes - treating it as "
        "changed";
    // The wait of 5 minutes is 300 seconds with the limit included: at 299 the clone still waits,
    // at 300 even a malformed fingerprint is answered as changed. The answer then sticks, so an
    // attempt at 301 with the original fingerprint is still true.
    const struct
    {
        const char* name;
        std::vector<Attempt> attempts;
    } cases[] = {
        {"equal fingerprint waits",
         {{Clone(), 0, false, first},
          {Clone(), 61, false,
           "CCloneDeviceHwfCache: handling fingerprint equal to or similar to first one with difference: 0. "
           "Time "
           "since first occurrence = 61s, timeout = 300s"}}},
        {"similar fingerprint waits",
         {{Clone(), 0, false, first},
          {CloneWithNewDisk(), 10, false, "handling fingerprint equal to or similar to first one"},
          {Clone(), 20, false, "handling fingerprint equal to or similar to first one with difference: 0"}}},
        {"differing fingerprint ends the wait for good",
         {{Clone(), 0, false, first},
          {CloneWithOtherSerial(), 10, true, changed},
          {Clone(), 20, true, again}}},
        {"the longest wait reached counts as a change, whatever the fingerprint",
         {{Clone(), 0, false, first},
          {Clone(), 299, false, "Time since first occurrence = 299s"},
          {MalformedClone(), 300, true, waitOver},
          {Clone(), 301, true, again}}},
        {"a malformed fingerprint neither ends the wait nor counts as a change",
         {{Clone(), 0, false, first},
          {MalformedClone(), 10, false, malformed},
          {CloneWithNewDisk(), 20, false, "handling fingerprint equal to or similar to first one"},
          {CloneWithOtherSerial(), 30, true, changed}}},
        {"a malformed first fingerprint is stored as it comes",
         {{MalformedClone(), 0, false, first},
          {Clone(), 10, false, "handling fingerprint equal to or similar to first one"},
          {CloneWithOtherSerial(), 20, true, changed}}},
    };
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case its own key, its calls offset from a start of its own.
        const std::string key = "enrolment-" + std::to_string(++number);
        // Starts away from zero so that the wait must be measured from the first attempt. In case
        // 1 the start is 1000 s, the second attempt comes at 1061 s, and the log has to say 61s.
        const std::int64_t start = number * 1000 * kSecond;
        for (const auto& attempt : c.attempts)
        {
            SCOPED_TRACE(attempt.atSeconds);
            // A new capture for each attempt keeps a message logged by an earlier one from
            // satisfying this check.
            CLogCapture log;
            EXPECT_EQ(
                cache->HasFingerprintChanged(key, attempt.fingerprint, start + attempt.atSeconds * kSecond),
                attempt.changed);
            EXPECT_TRUE(log.Contains(attempt.logged));
        }
    }
}

// The third call comes 118 minutes after the first and still finds the record, because the second
// call renewed it. The fourth comes exactly 60 minutes after the last use and finds it gone, so
// the hour's end already counts as expired.
TEST_F(CloneDeviceHwfCacheTest, RecordsExpireAnHourAfterTheirLastUse)
{
    const std::string waiting = "handling fingerprint equal to or similar to first one";
    const std::string first = "CCloneDeviceHwfCache: handling first fingerprint";
    const struct
    {
        std::chrono::minutes advance;
        std::string logged;
    } steps[] = {{0min, first},
                 // Each use renews the record's hour.
                 {59min, waiting},
                 {59min, waiting},
                 {60min, first},
                 {1min, waiting}};
    // Grows by one second a step, to 5 s at most, far below the wait of 300 s. A fresh start can
    // therefore come only from expiry on the steady clock.
    std::int64_t now = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.logged);
        clock += step.advance;
        CLogCapture log;
        // A first fingerprint and a waiting one both give false, so only the logged text tells an
        // expired record from a live one.
        EXPECT_FALSE(cache->HasFingerprintChanged("a", Clone(), now += kSecond));
        EXPECT_TRUE(log.Contains(step.logged));
    }
}

TEST_F(CloneDeviceHwfCacheTest, RemovedAndDistinctKeysStartAnew)
{
    EXPECT_FALSE(cache->HasFingerprintChanged("a", Clone(), 0));
    EXPECT_FALSE(cache->HasFingerprintChanged("b", Clone(), 0));
    EXPECT_TRUE(cache->HasFingerprintChanged("a", CloneWithOtherSerial(), kSecond));
    // Key b kept its own record.
    EXPECT_FALSE(cache->HasFingerprintChanged("b", Clone(), kSecond));

    // Key a has just been answered as changed. Once removed, the same differing fingerprint is
    // taken as a first one and gives false. Removing a key that was never used must pass quietly.
    cache->Remove("a");
    cache->Remove("never used");
    // Created only now, so that the first-fingerprint messages of the opening calls cannot satisfy
    // the check below.
    CLogCapture log;
    EXPECT_FALSE(cache->HasFingerprintChanged("a", CloneWithOtherSerial(), 2 * kSecond));
    EXPECT_TRUE(log.Contains("CCloneDeviceHwfCache: handling first fingerprint"));
}

}  // namespace
}  // namespace Brix::Testing
