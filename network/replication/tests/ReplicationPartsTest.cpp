// The Replication module's parts that need no database: throttling, the
// worker count, the request processor's errors and order, the queue watch,
// the disabled log types and the object hashes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "database/etl/utils/DisabledLogsFilter.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "kernel/module/ResponseException.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Replication.h"
#include "network/replication/ReplicationModule.h"
#include "network/replication/ReplicationRequestProcessor.h"
#include "network/replication/StepProcessorQueueWatch.h"
#include "network/replication/Throttling.h"
#include "network/replication/TickGenerator.h"
#include "network/replication/interfaces/ReplicationModule.h"

namespace
{

using Brix::Replication::CReplicationRequestProcessor;
using Brix::Replication::CThrottling;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;
using testing::ThrowsMessage;

// Keeps the last text and the number of writes for each scope, so a test can tell a report that
// was held back from one that repeated the same text. The tests read both maps directly, without
// taking the mutex.
class CRecordingStatus : public Products::Common::Brix::TraceLog::IStatusLogger
{
public:
    void AddStatusLog(const std::string& text, const std::string& scope) override
    {
        std::lock_guard lock(mutex);
        texts[scope] = text;
        ++writes[scope];
    }
    std::mutex mutex;
    std::map<std::string, std::string> texts;
    std::map<std::string, int> writes;
};

// A module that records what the processor sends.
class CRecordingModule : public Brix::Replication::IReplicationModule
{
public:
    // The processor calls this from its worker threads while the test thread sits in WaitForSent,
    // so the list is changed and the waiter woken under the same mutex.
    void SendMessage(const MessagePtr& message) override
    {
        std::lock_guard lock(mutex);
        sent.push_back(message);
        changed.notify_all();
    }
    bool IsStopping() const override { return stopping; }
    // The count-th message sent, or null when it has not come in 10 seconds.
    MessagePtr WaitForSent(std::size_t count)
    {
        std::unique_lock lock(mutex);
        // The predicate uses >= because later messages may already have arrived. Nothing is
        // removed from `sent`, so `count` runs on through a whole test and starts at 1:
        // WaitForSent(3) returns sent[2]. A count of 0 would index before the first element.
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return sent.size() >= count; }))
            return nullptr;
        return sent[count - 1];
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<MessagePtr> sent;
    bool stopping = false;
};

// Empty text, plain words and a number with trailing characters ("12x") all fall back to 1000000,
// while a negative number such as -5 is taken as it stands.
TEST(ThrottlingTest, EnvironmentValuesAndTheirDefaults)
{
    Brix::Testing::CLogCapture capture;
    const struct
    {
        const char* text;
        std::int64_t expected;
    } cases[] = {{"", 1000000}, {"abc", 1000000}, {"12x", 1000000}, {"-5", -5}, {"250", 250}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The final 1 makes setenv overwrite, without which every case after the first would still
        // see the first value.
        setenv("QUOR_REPLICATION_MAX_UNPROCESSED_LOGS", c.text, 1);
        EXPECT_EQ(CThrottling::CreateFromEnvironment(nullptr)->GetMaximum(), c.expected);
    }
    // Both variables are removed so that the defaults below come from their absence, and so that
    // later tests in the same process do not inherit the last case's 250.
    unsetenv("QUOR_REPLICATION_MAX_UNPROCESSED_LOGS");
    unsetenv("QUOR_REPLICATION_MIN_THROTTLE_TIME_SECONDS");
    const auto defaults = CThrottling::CreateFromEnvironment(nullptr);
    EXPECT_EQ(defaults->GetMaximum(), 1000000);
    EXPECT_EQ(defaults->GetMinimumThrottleTime(), std::chrono::seconds(40));
}

TEST(ThrottlingTest, ThrottlesAboveTheMaximumForAtLeastTheMinimumTime)
{
    Brix::Testing::CLogCapture capture;
    auto status = std::make_shared<CRecordingStatus>();
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock lambda captures `now` by reference, so adding to `now` moves the throttle's time
    // forward without any sleeping.
    CThrottling throttling(100, 40, status, [&] { return now; });
    // A count equal to the maximum is still within it: 100 against 100 neither throttles nor
    // writes a status, and 101 is the first value that does.
    throttling.Update(100);
    EXPECT_FALSE(throttling.IsThrottled());
    EXPECT_EQ(status->writes["Replication Throttling"], 0);
    throttling.Update(101);
    EXPECT_TRUE(throttling.IsThrottled());
    EXPECT_EQ(
        status->texts["Replication Throttling"],
        "Current throttling state is: THROTTLED\nCurrent logs count in buffer is: 101. Max limit is: 100");
    // Ten seconds into a minimum of 40 the count of 50 is well under the limit, yet the throttle
    // has to hold.
    now += std::chrono::seconds(10);
    throttling.Update(50);
    EXPECT_TRUE(throttling.IsThrottled());
    // 10 + 31 = 41 seconds have now passed since throttling began, so the next update with a low
    // count releases it.
    now += std::chrono::seconds(31);
    throttling.Update(50);
    EXPECT_FALSE(throttling.IsThrottled());
    EXPECT_EQ(status->texts["Replication Throttling"],
              "Current throttling state is: OK\nMax logs count is: 100");
    // One write for entering the throttled state and one for leaving it. The updates that change
    // nothing, 100 at the start and 50 after ten seconds, must not write.
    EXPECT_EQ(status->writes["Replication Throttling"], 2);
}

// Seconds are given as a 64-bit count but kept as 64-bit nanoseconds, so large values of either
// sign have to saturate instead of overflowing in the multiplication by 1,000,000,000.
TEST(ThrottlingTest, TheMinimumThrottleTimeClampsAtBothEnds)
{
    Brix::Testing::CLogCapture capture;
    using std::chrono::nanoseconds;
    constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
    constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();
    // 9223372037 seconds is the first whole second past what nanoseconds hold.
    const struct
    {
        std::int64_t seconds;
        nanoseconds expected;
        // A century of 876,000 hours is 3,153,600,000 seconds, less than the 9,223,372,036 that
        // fit, so the three huge minimums still hold then. The negative ones have long run out.
        bool holdsAfterACentury;
    } cases[] = {{kMost, nanoseconds::max(), true},
                 {9223372037, nanoseconds::max(), true},
                 {9223372036, std::chrono::seconds(9223372036), true},
                 {-9223372037, nanoseconds::min(), false},
                 {kLeast, nanoseconds::min(), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        CThrottling throttling(100, c.seconds, nullptr, [&] { return now; });
        EXPECT_EQ(throttling.GetMinimumThrottleTime(), c.expected);
        // A negative minimum does not prevent throttling: 101 is above 100, so the state is
        // entered in every case.
        throttling.Update(101);
        EXPECT_TRUE(throttling.IsThrottled());
        now += std::chrono::hours(24 * 365 * 100);
        // With a count of 0 only the minimum time can keep the throttle on, which makes this check
        // depend on the clamped value alone. Comparing elapsed time with nanoseconds::max() or
        // min() must not wrap around either.
        throttling.Update(0);
        EXPECT_EQ(throttling.IsThrottled(), c.holdsAfterACentury);
    }
    // The same clamp has to apply to a value read from the environment, here the largest 64-bit
    // number of seconds.
    setenv("QUOR_REPLICATION_MIN_THROTTLE_TIME_SECONDS", "9223372036854775807", 1);
    EXPECT_EQ(CThrottling::CreateFromEnvironment(nullptr)->GetMinimumThrottleTime(), nanoseconds::max());
    unsetenv("QUOR_REPLICATION_MIN_THROTTLE_TIME_SECONDS");
}

TEST(TickGeneratorTest, AThrowingCallbackNeitherEndsTheTicksNorStopsTheOthers)
{
    Brix::Testing::CLogCapture capture;
    // Declared outside the inner scope so that it outlives the generator whose callback increments
    // it, and atomic because the test polls it while the ticks run.
    std::atomic<int> after{0};
    {
        Brix::Replication::CTickGenerator ticks(std::chrono::milliseconds(1));
        // The two throwing callbacks are added before the counting one. If an exception ended the
        // round, `after` would stay at 0; if it ended the ticking, `after` could not reach 3.
        ticks.AddCallback([] { throw std::runtime_error("tick broke"); });
        // An int is not a std::exception, so this one has to be caught by a catch-all and logged
        // with the "unknown error" text.
        ticks.AddCallback([] { throw 7; });
        ticks.AddCallback([&] { ++after; });
        EXPECT_TRUE(Brix::Testing::WaitUntil([&] { return after.load() >= 3; }));
    }
    EXPECT_TRUE(capture.Contains("CTickGenerator: Tick callback failed: tick broke"));
    EXPECT_TRUE(capture.Contains("CTickGenerator: Tick callback failed with unknown error"));
}

// The count is half the hardware threads, rounded down: 17 gives 8 like 16 does, and 18 gives 9.
// The smallest case is 16 threads, so smaller machines are not covered here.
TEST(ReplicationWorkerCountTest, FollowsTheHardware)
{
    Brix::Testing::CLogCapture capture;
    const std::pair<std::uint32_t, std::int32_t> cases[] = {{16, 8}, {17, 8}, {18, 9}, {64, 32}};
    for (const auto& [threads, workers] : cases)
        EXPECT_EQ(Brix::Replication::CReplicationModule::WorkerCount(threads), workers) << threads;
}

TEST(ReplicationRequestProcessorTest, LifecycleErrors)
{
    Brix::Testing::CLogCapture capture;
    // The processor keeps working with this module by reference, so the module is declared first
    // and destroyed last.
    CRecordingModule module;
    EXPECT_THAT([&] { CReplicationRequestProcessor(module, 0); },
                ThrowsMessage<std::invalid_argument>(
                    "CReplicationRequestProcessor: Failed to initialize with thread count of 0"));
    CReplicationRequestProcessor processor(module, 2);
    // A processor that was never started counts as stopped, so Stop before the first Start fails
    // with the same error as a second Stop would describe.
    EXPECT_THAT(
        [&] { processor.Stop(false); },
        ThrowsMessage<std::runtime_error>("CReplicationRequestProcessor: Failed to stop because of already "
                                          "stopped"));
    processor.Start();
    EXPECT_THAT(
        [&] { processor.Start(); },
        ThrowsMessage<std::runtime_error>("CReplicationRequestProcessor: Failed to start because of already "
                                          "started"));
    processor.Stop(false);
}

TEST(ReplicationRequestProcessorTest, ResponsesAndFailuresGoBackWithTheRequestId)
{
    Brix::Testing::CLogCapture capture;
    namespace Msg = Brix::Common::Message::Replication;
    CRecordingModule module;
    CReplicationRequestProcessor processor(module, 4);
    // The handler sets no request id on its response. The 41 expected below must therefore be
    // copied from the request by the processor.
    processor.RegisterSynchronousHandler(
        {Msg::CRpcGetLogFilterRequest::GetClassType()},
        [](const MessagePtr&) -> MessagePtr { return std::make_shared<Msg::CRpcGetLogFilterResponse>(); },
        true);
    // A synchronous handler that returns null still owes its caller an answer, so the processor is
    // expected to send an exception response in its place.
    processor.RegisterSynchronousHandler(
        {Msg::CRpcCheckReplicationConsistencyRequest::GetClassType()},
        [](const MessagePtr&) -> MessagePtr { return nullptr; }, true);
    std::vector<Brix::Common::Kernel::MessageType> types;
    processor.GetRegisteredMessageTypes(types);
    // The vector comparison also fixes the order: types are listed as they were registered.
    EXPECT_EQ(types, (std::vector<Brix::Common::Kernel::MessageType>{
                         Msg::CRpcGetLogFilterRequest::GetClassType(),
                         Msg::CRpcCheckReplicationConsistencyRequest::GetClassType()}));
    processor.Start();

    auto request = std::make_shared<Msg::CRpcGetLogFilterRequest>();
    request->SetRequestId(41);
    processor.ProcessMessage(request);
    // A timeout gives null and a message of another type casts to null, so the assertion below
    // catches both.
    const auto answer = std::dynamic_pointer_cast<Msg::CRpcGetLogFilterResponse>(module.WaitForSent(1));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetRequestId(), 41u);
    EXPECT_TRUE(answer->IsReadOnly());

    auto empty = std::make_shared<Msg::CRpcCheckReplicationConsistencyRequest>();
    empty->SetRequestId(42);
    processor.ProcessMessage(empty);
    const auto error =
        std::dynamic_pointer_cast<Brix::Common::Module::CResponseException>(module.WaitForSent(2));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetRequestId(), 42u);
    EXPECT_STREQ(error->GetHolder()->What(), "Response is not of expected type");

    processor.Stop(false);
    // A stopped processor starts again and serves.
    processor.Start();
    // The handlers are not registered again after the restart, so this request also shows that
    // registrations survive Stop. Its answer is the third message because the module keeps the
    // first two.
    request = std::make_shared<Msg::CRpcGetLogFilterRequest>();
    request->SetRequestId(43);
    processor.ProcessMessage(request);
    EXPECT_EQ(
        std::dynamic_pointer_cast<Brix::Common::Module::CResponse>(module.WaitForSent(3))->GetRequestId(),
        43u);
    processor.Stop(true);
}

// Handlers here throw plain ints, which a catch of std::exception would miss. The caller must
// still get an answer, and the thread must go on to the next message.
TEST(ReplicationRequestProcessorTest, AHandlerThrowingANonStandardExceptionIsAnsweredAndKeepsTheWorker)
{
    Brix::Testing::CLogCapture capture;
    namespace Msg = Brix::Common::Message::Replication;
    CRecordingModule module;
    // One worker: every answer after a failure comes from the same thread.
    CReplicationRequestProcessor processor(module, 1);
    processor.RegisterSynchronousHandler(
        {Msg::CRpcGetLogFilterRequest::GetClassType()}, [](const MessagePtr&) -> MessagePtr { throw 42; },
        true);
    // An asynchronous message has no reply, so its failure shows only in the log and adds nothing
    // to the module's list. That is why the healthy request's answer is expected as message 2, not
    // 3.
    processor.RegisterAsynchronousHandler(
        {Msg::CReplicationFlushStatistics::GetClassType()}, [](const MessagePtr&) { throw 43; }, true);
    processor.RegisterSynchronousHandler(
        {Msg::CRpcCheckReplicationConsistencyRequest::GetClassType()},
        [](const MessagePtr&) -> MessagePtr
        { return std::make_shared<Msg::CRpcCheckReplicationConsistencyResponse>(); },
        true);
    processor.Start();

    auto failing = std::make_shared<Msg::CRpcGetLogFilterRequest>();
    failing->SetRequestId(51);
    processor.ProcessMessage(failing);
    const auto error =
        std::dynamic_pointer_cast<Brix::Common::Module::CResponseException>(module.WaitForSent(1));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetRequestId(), 51u);
    EXPECT_STREQ(error->GetHolder()->What(), "Unknown exception");
    // The receiver of the response can turn it back into a C++ exception, which arrives as
    // CInterModuleExceptionDefault since the original int has no text or type to carry over.
    EXPECT_THAT([&] { error->RethrowException(); },
                ThrowsMessage<Brix::Common::Module::CInterModuleExceptionDefault>("Unknown exception"));

    const auto flush = std::make_shared<Msg::CReplicationFlushStatistics>();
    // Queued ahead of the healthy request. With a single worker, the answer to request 52 proves
    // that the thread lived through both throws.
    processor.ProcessMessage(flush);
    auto healthy = std::make_shared<Msg::CRpcCheckReplicationConsistencyRequest>();
    healthy->SetRequestId(52);
    processor.ProcessMessage(healthy);
    const auto answer = std::dynamic_pointer_cast<Brix::Common::Module::CResponse>(module.WaitForSent(2));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetRequestId(), 52u);
    processor.Stop(false);
    EXPECT_TRUE(capture.Contains("Processing synchronous message of type " + failing->GetTypeName() +
                                 " failed with intermodule exception: Unknown exception"));
    EXPECT_TRUE(capture.Contains("Processing asynchronous message of type " + flush->GetTypeName() +
                                 " failed with intermodule exception: Unknown exception"));
    // This text would appear if an exception had escaped the message handling and ended the
    // worker.
    EXPECT_EQ(capture.Count("was unexpectedly stopped"), 0);
}

TEST(ReplicationRequestProcessorTest, SerialisedCallsRunOneAtATimeInArrivalOrder)
{
    Brix::Testing::CLogCapture capture;
    namespace Msg = Brix::Common::Message::Replication;
    CRecordingModule module;
    // Eight workers give the calls every chance to overlap, so a peak of one comes from the
    // serialising and not from a lack of threads.
    CReplicationRequestProcessor processor(module, 8);
    std::mutex mutex;
    std::vector<int> order;
    int running = 0, most = 0;
    std::atomic<int> done{0};
    processor.RegisterAsynchronousHandler(
        {Msg::CReplicationFlushStatistics::GetClassType()},
        [&](const MessagePtr& message)
        {
            {
                std::lock_guard lock(mutex);
                // `running` is raised here and lowered in a second locked section. The mutex is
                // free in between, so an overlapping call could get in and push `most` to 2.
                most = std::max(most, ++running);
                order.push_back(static_cast<int>(
                    std::dynamic_pointer_cast<Msg::CReplicationFlushStatistics>(message).use_count()));
            }
            std::lock_guard lock(mutex);
            --running;
            ++done;
        },
        false);
    processor.Start();
    for (int i = 0; i < 50; ++i)
        processor.ProcessMessage(std::make_shared<Msg::CReplicationFlushStatistics>());
    while (done.load() < 50)
        std::this_thread::yield();
    // `done` rises before the handler has returned, when the last call may still count as pending.
    // Stopping first lets the checks below read settled values.
    processor.Stop(false);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(processor.GetQueueWatch().GetPending(), 0);
}

TEST(StepProcessorQueueWatchTest, QoSLineOfTheWindows)
{
    Brix::Testing::CLogCapture capture;
    Brix::Replication::CStepProcessorQueueWatch watch("Watch", false);
    // Wrapping alone makes a call pending; running the wrapper takes it off again, as the change
    // from 1 to 0 shows.
    auto call = watch.Wrap([] {});
    EXPECT_EQ(watch.GetPending(), 1);
    call();
    EXPECT_EQ(watch.GetPending(), 0);
    // A second watch, with its reporting switched on, keeps the call made on the first one out of
    // the line checked below.
    Brix::Replication::CStepProcessorQueueWatch enabled("Watch", true);
    auto counted = enabled.Wrap([] {});
    counted();
    // The time is passed in, so the line can be checked without waiting for a real tick. The one
    // call finished earlier, so it shows as executed, with nothing pending or executing.
    EXPECT_EQ(enabled.TickAt(1000),
              "Watch: QoS: Executed: 1 0.02  0.02  0.02    Pending: 0  0.00  0.00  0.00    Executing: 0  "
              "0.00  0.00  "
              "0.00");
}

// Items are separated by commas only, and an item that is not entirely a number is dropped without
// spoiling its neighbours: "93,abc,94" keeps both numbers, but the space in "93, 94" costs the 94.
TEST(DisabledLogsFilterTest, ListParsingAndTheReport)
{
    Brix::Testing::CLogCapture capture;
    using Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CETLDisabledLogsFilter;
    auto status = std::make_shared<CRecordingStatus>();
    std::int64_t now = 1'000'000'000'000LL;
    const struct
    {
        const char* value;
        std::set<std::int32_t> types;
    } cases[] = {{"93,abc,94", {93, 94}},
                 {"93, 94", {93}},
                 {"93,93", {93}},
                 {"+93", {93}},
                 {"THREAT_EVENT", {}},
                 {"93;94", {}},
                 {"", {}},
                 // Outside the 32-bit range: no log type, never narrowed onto 93.
                 {"4294967389,94", {94}},
                 {"-5", {-5}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        setenv("QUOR_LOG_BLACKLIST", c.value, 1);
        // The filter takes the list from the environment when it is constructed, so the variable
        // has to be set before this line.
        CETLDisabledLogsFilter filter(status, [&] { return now; });
        EXPECT_EQ(filter.GetDisabledTypes(), c.types);
    }
    setenv("QUOR_LOG_BLACKLIST", "93", 1);
    // The filters built in the loop share this status object, so their writes are cleared to make
    // the count of 1 below belong to the next filter's constructor.
    status->writes.clear();
    CETLDisabledLogsFilter filter(status, [&] { return now; });
    EXPECT_EQ(status->writes["Disabled Logs"], 1);
    filter.AddDisabledLogs(93, 3);
    // No time has passed on the injected clock since the constructor's report, so this call must
    // not write again; the three logs stay counted until the clock moves on.
    filter.ReportDisabledLogs();
    EXPECT_EQ(status->writes["Disabled Logs"], 1);
    now += 15'000'000'000LL;
    filter.ReportDisabledLogs();
    EXPECT_EQ(status->texts["Disabled Logs"],
              "Disabled Logs\nThese logs are disabled THREAT_EVENT.\nTHREAT_EVENT: 3 logs disabled");
    unsetenv("QUOR_LOG_BLACKLIST");
}

TEST(ObjectHasherTest, HexadecimalTextAndItsFaults)
{
    Brix::Testing::CLogCapture capture;
    using Brix::Common::Replication::CObjectHasher;
    EXPECT_EQ(CObjectHasher::HexToBinary("0aFF"), std::string("\x0a\xff", 2));
    EXPECT_EQ(CObjectHasher::HexToBinary(""), "");
    // Two digits make one byte, so three digits leave half a byte over and the text is refused as
    // a whole.
    EXPECT_THAT([] { CObjectHasher::HexToBinary("abc"); },
                ThrowsMessage<std::runtime_error>(
                    "CObjectHasher: Input hexadecimal string is incomplete or malformed"));
    // Each text has an even length, so it passes the length check and reaches the one for
    // characters. " 1" and "+1" matter because common number parsers accept a leading space or
    // sign.
    for (const char* text : {"0g", " 1", "+1"})
        EXPECT_THAT([&] { CObjectHasher::HexToBinary(text); },
                    ThrowsMessage<std::runtime_error>(
                        "CObjectHasher: Input hexadecimal string contains unexpected characters"))
            << text;
    EXPECT_EQ(CObjectHasher::ComputeSHA256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
