/*
 * Plays a push broker inside the process: a client registers its callbacks, creates topics,
 * subscribes and publishes through PushBackendEntry. All of it lives in one Backend object guarded
 * by one mutex. Handlers are copied under that mutex and called after it is released, so they may
 * call back into the backend. DeliverMessage and DeliverToken drive the registered client from the
 * other side, and FailCommand makes a chosen command fail before it has any effect.
 */
#include "kernel/modhost/standin/StandInPushBackend.h"
#include "kernel/modhost/standin/StandInModules.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "kernel/modhost/PushBackendHandlers.h"

namespace Brix::Kernel::ModuleHost::StandIn
{
namespace
{

constexpr std::uint32_t kRegisterClient = 20004;
constexpr std::uint32_t kSubscribe = 20005;
constexpr std::uint32_t kUnsubscribe = 20006;
constexpr std::uint32_t kCreateTopic = 20007;
constexpr std::uint32_t kDeleteTopic = 20008;
constexpr std::uint32_t kPublish = 20009;
constexpr std::uint32_t kConfig = 20010;
constexpr std::uint32_t kUnknownTopic = 20100;
constexpr std::uint32_t kUnknownSubscription = 20101;

struct TopicSubscription
{
    std::string topic;
    PushTopicHandler handler;
    NativeWord context;
};

struct Backend
{
    std::mutex mutex;
    PushMessageHandler onMessage = nullptr;
    NativeWord messageContext = 0;
    PushTokenHandler onToken = nullptr;
    NativeWord tokenContext = 0;
    std::vector<char> configuration;
    // Topics and subscriptions are independent. Deleting a topic leaves its subscriptions in
    // place: they receive nothing while the name is absent and work again once it is created anew.
    std::set<std::string> topics;
    std::map<std::int32_t, TopicSubscription> subscriptions;
    // Grows with each subscription and is not turned back by an unsubscribe, so a released handle
    // is not handed out again.
    std::int32_t nextHandle = 1;
    // Command number to the status it is forced to answer. A status of 0 is not stored, since
    // FailCommand takes it as removal.
    std::map<std::uint32_t, std::uint32_t> failures;
};

Backend& State()
{
    static Backend backend;
    return backend;
}

template <typename T>
T As(NativeWord word)
{
    return reinterpret_cast<T>(word);
}

// Works in two steps: collect matching subscriptions under the lock, then call them without it.
// The mutex is not recursive, so a handler that publishes or subscribes from inside its callback
// would deadlock if the lock were still held.
std::uint32_t Publish(const std::string& topic, const NativeByteRange* payload)
{
    std::vector<TopicSubscription> receivers;
    {
        std::lock_guard lock(State().mutex);
        if (!State().topics.contains(topic))
        {
            return kUnknownTopic;
        }
        // The map is ordered by handle, so subscribers are called in the order they subscribed. A
        // known topic without subscribers still yields 0.
        for (const auto& [handle, subscription] : State().subscriptions)
        {
            if (subscription.topic == topic)
            {
                receivers.push_back(subscription);
            }
        }
    }
    for (const auto& receiver : receivers)
    {
        receiver.handler(topic.c_str(), payload, receiver.context);
    }
    return 0;
}

}  // namespace

std::uint32_t PushBackendEntry(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3,
                               NativeWord a4, NativeWord a5, NativeWord a6, NativeWord a7)
{
    auto& state = State();
    {
        // The inner scope releases the mutex before the switch, whose cases lock it again.
        // Checking here also covers the commands forwarded to AnswerCommonCommand.
        std::lock_guard lock(state.mutex);
        auto failure = state.failures.find(command);
        if (failure != state.failures.end())
        {
            return failure->second;
        }
    }
    switch (command)
    {
        case kConfig:
        {
            const auto* block = As<const char*>(a1);
            std::uint32_t size = 0;
            // The block states its own total length, and that many bytes are copied from its
            // start, so the caller may free the block afterwards.
            std::memcpy(&size, block + PushConfig::kTotalSizeOffset, sizeof(size));
            std::lock_guard lock(state.mutex);
            state.configuration.assign(block, block + size);
            return 0;
        }
        case kRegisterClient:
        {
            std::lock_guard lock(state.mutex);
            state.onMessage = As<PushMessageHandler>(a1);
            state.messageContext = a2;
            state.onToken = As<PushTokenHandler>(a3);
            state.tokenContext = a4;
            return 0;
        }
        case kCreateTopic:
        {
            const std::string topic = As<const char*>(a1);
            std::lock_guard lock(state.mutex);
            // Creating an existing topic also succeeds, because the set keeps a single entry.
            state.topics.insert(topic);
            std::strncpy(As<char*>(a3), topic.c_str(), kPushTopicTextSize - 1);
            return 0;
        }
        case kDeleteTopic:
        {
            std::lock_guard lock(state.mutex);
            return state.topics.erase(As<const char*>(a1)) == 1 ? 0 : kUnknownTopic;
        }
        case kPublish:
            return Publish(As<const char*>(a1), As<const NativeByteRange*>(a2));
        case kSubscribe:
        {
            std::lock_guard lock(state.mutex);
            const auto handle = state.nextHandle++;
            // The topic is not looked up here, so a client may subscribe before the topic is
            // created.
            state.subscriptions[handle] =
                TopicSubscription{As<const char*>(a1), As<PushTopicHandler>(a2), a3};
            *As<std::int32_t*>(a4) = handle;
            return 0;
        }
        case kUnsubscribe:
        {
            std::lock_guard lock(state.mutex);
            return state.subscriptions.erase(static_cast<std::int32_t>(a1)) == 1 ? 0 : kUnknownSubscription;
        }
        default:
            return AnswerCommonCommand(command, a1, a2, a3, a4, a5, a6, a7);
    }
}

bool DeliverMessage(const std::string& text, const std::string& bytes)
{
    PushMessageHandler handler = nullptr;
    NativeWord context = 0;
    {
        std::lock_guard lock(State().mutex);
        handler = State().onMessage;
        context = State().messageContext;
    }
    if (handler == nullptr)
    {
        return false;
    }
    // The range borrows the string's bytes, so the handler must copy what it needs beyond the
    // call.
    const NativeByteRange range{bytes.data(), bytes.size()};
    handler(text.c_str(), &range, context);
    return true;
}

bool DeliverToken(const std::string& token)
{
    PushTokenHandler handler = nullptr;
    NativeWord context = 0;
    {
        std::lock_guard lock(State().mutex);
        handler = State().onToken;
        context = State().tokenContext;
    }
    if (handler == nullptr)
    {
        return false;
    }
    handler(token.c_str(), context);
    return true;
}

std::vector<char> LastConfiguration()
{
    std::lock_guard lock(State().mutex);
    return State().configuration;
}

// For example, FailCommand(20009, 20100) makes publishing answer 20100 without calling a handler,
// until FailCommand(20009, 0) removes the entry.
void FailCommand(std::uint32_t command, std::uint32_t status)
{
    std::lock_guard lock(State().mutex);
    if (status == 0)
    {
        State().failures.erase(command);
    }
    else
    {
        State().failures[command] = status;
    }
}

}  // namespace Brix::Kernel::ModuleHost::StandIn
