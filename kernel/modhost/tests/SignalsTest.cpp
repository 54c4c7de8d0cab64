/*
 * Tests signals whose slots run synchronously inside Emit. A connection refers to its signal and
 * slot weakly, so it keeps neither alive and can outlive both. The flag of Disconnect chooses
 * whether it waits for a running call of the slot, which the last test checks with two extra
 * threads.
 */
#include "kernel/modhost/Signals.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace Products::Common::Signals
{
namespace
{

TEST(SignalsTest, EmitCallsConnectedSlotsUntilDisconnected)
{
    auto signal = MakeSignal();
    Emit(signal);  // no slots: nothing happens
    int first = 0;
    int second = 0;
    auto a = Connect(signal, [&] { ++first; });
    auto b = Connect(signal, [&] { ++second; });
    Emit(signal);
    Disconnect(a, false);
    EXPECT_TRUE(a.slot.expired());
    Emit(signal);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    Disconnect(b, true);  // no running call: returns at once
    Emit(signal);
    EXPECT_EQ(second, 2);
}

TEST(SignalsTest, SlotConnectedDuringEmissionWaitsForTheNextOne)
{
    auto signal = MakeSignal();
    int late = 0;
    // An empty connection counts as expired, so the first call connects the late slot and later
    // calls add no second one.
    Connection lateConnection;
    auto connection = Connect(signal,
                              [&]
                              {
                                  if (lateConnection.slot.expired())
                                  {
                                      lateConnection = Connect(signal, [&] { ++late; });
                                  }
                              });
    Emit(signal);
    EXPECT_EQ(late, 0);
    Emit(signal);
    EXPECT_EQ(late, 1);
}

TEST(SignalsTest, EmptyFunctionRaisesToTheEmitter)
{
    auto signal = MakeSignal();
    // Connecting an empty function is accepted; the exception comes only when Emit calls it.
    auto connection = Connect(signal, std::function<void()>());
    EXPECT_THROW(Emit(signal), std::bad_function_call);
}

TEST(SignalsTest, ConnectionOutlivingItsSignalDisconnectsQuietly)
{
    auto signal = MakeSignal();
    auto connection = Connect(signal, [] {});
    signal.reset();
    EXPECT_NO_THROW(Disconnect(connection, true));
    EXPECT_TRUE(connection.signal.expired());
}

TEST(SignalsTest, DisconnectWithWaitReturnsOnlyAfterTheRunningCall)
{
    auto signal = MakeSignal();
    std::promise<void> entered;
    // Two promises order the threads: entered reports that the slot is running, release lets it
    // finish.
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    auto connection = Connect(signal,
                              [&]
                              {
                                  entered.set_value();
                                  released.wait();
                                  finished = true;
                              });
    std::thread emitter([&] { Emit(signal); });
    // Without this wait the disconnect could come before the emission, and the slot would never
    // run.
    entered.get_future().wait();

    // The async policy is needed: a deferred task would report deferred below, not timeout.
    auto disconnected = std::async(std::launch::async,
                                   [&]
                                   {
                                       Disconnect(connection, true);
                                       return finished.load();
                                   });
    // The disconnect has removed the slot from the set but must keep
    // waiting while the call runs.
    EXPECT_EQ(disconnected.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Must precede get(), or the slot and the waiting disconnect would block for good.
    release.set_value();
    EXPECT_TRUE(disconnected.get());
    emitter.join();
}

}  // namespace
}  // namespace Products::Common::Signals
