/*
 * Provides what the module tests share: a bus with its resources, two small waiting aids, a log
 * capture, test messages, and a module whose behaviour is supplied through callbacks. A test fills
 * in the module's public callbacks and response types, initializes it with a resource collection
 * and starts it, after which messages reach those callbacks. The event and the countdown let the
 * test's thread wait for something a handler does on another thread.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/Bus.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/module/tests/TestConfigurations.h"
#include "messages/base/Message.h"

namespace Brix::Common::Module::Tests
{

/// A real bus and identifier generator with the other resources modules need.
struct TestResources
{
    TestResources();

    std::shared_ptr<Library::Service::CResourceCollection> collection;
    std::shared_ptr<Brix::Kernel::Common::CBus> bus;
};

/// A one-shot event to wait on, with a time-out.
class CEvent
{
public:
    // The flag stays true once set, so a Set that comes before the Wait is not lost, and a second
    // one changes nothing.
    void Set()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_condition.notify_all();
    }
    // Returns true as soon as the event is set and false when the time runs out. The predicate
    // absorbs spurious wake-ups and is checked before sleeping, so an event already set returns at
    // once.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_condition.wait_for(lock, timeout, [this] { return m_set; });
    }
    bool IsSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }

private:
    // Mutable so that the const IsSet can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_set = false;
};

/// Counts down to zero; waiters wake when it reaches zero.
class CCountdown
{
public:
    // A count of zero or less makes the first Wait succeed immediately.
    explicit CCountdown(int count) : m_count(count) {}
    void CountDown()
    {
        std::lock_guard lock(m_mutex);
        // Compared with <= so that extra calls do no harm. From 2, the first call leaves 1 and
        // wakes nobody, the second leaves 0 and wakes the waiters, and a third leaves -1, which
        // Wait still accepts.
        if (--m_count <= 0)
        {
            m_condition.notify_all();
        }
    }
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_condition.wait_for(lock, timeout, [this] { return m_count <= 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int m_count;
};

/// Lines the module library logged while a test ran.
class CLogCapture
{
public:
    CLogCapture();
    ~CLogCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
};

// Test messages: a request carrying a number, its response, a plain notice.
constexpr Kernel::MessageType kPingRequestType = static_cast<Kernel::MessageType>(501);
constexpr Kernel::MessageType kPingResponseType = static_cast<Kernel::MessageType>(502);
// Also carried by CPingRequest, through its second constructor argument, so that routing can be
// tested with two types of one class.
constexpr Kernel::MessageType kOtherRequestType = static_cast<Kernel::MessageType>(503);
constexpr Kernel::MessageType kNoticeType = static_cast<Kernel::MessageType>(504);

class CPingRequest : public Message::CRequest
{
public:
    // The type belongs to the object, not the class. GetTypeName stays "PingRequest" whatever type
    // is given.
    explicit CPingRequest(int value = 0, Kernel::MessageType type = kPingRequestType)
        : m_value(value), m_type(type)
    {
    }
    Kernel::MessageType GetType() const override { return m_type; }
    std::string GetTypeName() const override { return "PingRequest"; }
    // Compares types only: two requests of the same type with the values 1 and 2 count as equal.
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
    int GetValue() const { return m_value; }

private:
    int m_value;
    Kernel::MessageType m_type;
};

class CPingResponse : public Message::CResponse
{
public:
    // `from` lets a handler sign its answer, so a test can tell which handler or module produced
    // it.
    explicit CPingResponse(int value = 0, std::string from = {}) : m_value(value), m_from(std::move(from)) {}
    // Gives the type from the class alone, for code that has no object yet. It must agree with
    // GetType below.
    static constexpr Kernel::MessageType GetClassType() { return kPingResponseType; }
    Kernel::MessageType GetType() const override { return kPingResponseType; }
    std::string GetTypeName() const override { return "PingResponse"; }
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
    int GetValue() const { return m_value; }
    const std::string& GetFrom() const { return m_from; }

private:
    int m_value;
    std::string m_from;
};

class CNotice : public Message::CMessage
{
public:
    explicit CNotice(int value = 0) : m_value(value) {}
    Kernel::MessageType GetType() const override { return kNoticeType; }
    std::string GetTypeName() const override { return "Notice"; }
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
    int GetValue() const { return m_value; }

private:
    int m_value;
};

/// A small module whose handlers a test supplies. It binds what the test
/// asked for in OnInitialize and waits for the listed response types.
class CTestModule : public CCommonModule
{
public:
    using PingHandler = std::function<std::shared_ptr<CPingResponse>(const std::shared_ptr<CPingRequest>&)>;
    using AuditPingHandler =
        std::function<std::shared_ptr<CPingResponse>(IAuditLog&, const std::shared_ptr<CPingRequest>&)>;
    using NoticeHandler = std::function<void(const std::shared_ptr<CNotice>&)>;

    explicit CTestModule(std::string name) : m_name(std::move(name)) {}
    // Forces a stop, so onStop runs here once more if the test set it. Whatever that hook uses
    // must still exist at this point.
    ~CTestModule() override { Stop(true); }

    std::string GetName() const override { return m_name; }

    // Set before Initialize.
    std::map<Kernel::MessageType, PingHandler> pingHandlers;
    AuditPingHandler auditPingHandler;
    NoticeHandler noticeHandler;
    std::vector<Kernel::MessageType> responseTypes;
    std::function<void()> onStart;
    // Receives the force flag and returns false to refuse the stop. Left empty, the module agrees
    // to every stop.
    std::function<bool(bool)> onStop;

    // Counts every run of OnStart, restarts included, whether or not onStart is set.
    int StartHookCalls() const { return m_startHookCalls; }

protected:
    void OnInitialize(const Kernel::CResourceCollectionPtr&) override;
    void OnStart() override
    {
        // Counted before the hook is called, so a hook that throws is counted too.
        ++m_startHookCalls;
        if (onStart)
        {
            onStart();
        }
    }
    bool OnStop(bool force) override { return onStop ? onStop(force) : true; }

private:
    std::string m_name;
    std::shared_ptr<CFunctionCallMessageProcessor> m_processor;
    // Atomic because a test may read it while another thread starts the module.
    std::atomic<int> m_startHookCalls{0};
};

}  // namespace Brix::Common::Module::Tests
