/*
 * Connects C++ subscribers to the native push backend, which knows only plain function pointers
 * and word-sized contexts. Because its callbacks carry no instance, listeners, topic
 * subscriptions, the verification delegate and the callback logger live in one process-wide state.
 * General messages and tokens go to the listeners; a topic message finds its subscriber by the
 * subscription id passed as context. Calls into the backend go through the module manager, and a
 * non-zero result becomes an exception. Configure must succeed once before general messages and
 * tokens can arrive, since it registers their handlers.
 */
#include "kernel/modhost/PushNotificationServiceResource.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include "DataDefinition/Common/httpproxy_protobuf.pb.h"
#include "kernel/modhost/PushBackendHandlers.h"

namespace Brix::Kernel::Common
{
namespace
{

using ModuleHost::NativeByteRange;
using ModuleHost::NativeWord;
using Listener = std::pair<::Brix::Common::Kernel::IPushNotificationServiceResource::MessageFunction,
                           ::Brix::Common::Kernel::IPushNotificationServiceResource::TokenFunction>;
using TopicRegistry =
    std::multimap<std::string, ::Brix::Common::Kernel::IPushNotificationServiceResource::TopicFunction>;

constexpr std::uint32_t kNoDelegate = 7000;
constexpr std::uint32_t kVerificationFailed = 7013;
constexpr std::uint32_t kVerdictAccepted = 0;
constexpr std::uint32_t kVerdictRefused = 42;
constexpr std::int32_t kUnknownHandle = -1;

// Links a subscription id to the backend's handle and to the topic entry that holds the callback.
// Storing an iterator works because a multimap keeps it valid while other entries come and go.
struct Subscription
{
    std::int32_t handle = kUnknownHandle;
    TopicRegistry::iterator entry;
};

/// State shared by every instance and by the backend's callbacks.
struct ProcessState
{
    std::mutex loggerMutex;
    // A logger without sinks writes nothing, so callbacks can log before an instance has supplied
    // a real one.
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("null");

    std::mutex listenersMutex;
    std::map<std::uint64_t, Listener> listeners;
    // Additions and removals wait in their own queues, so a listener can add or remove listeners
    // while Dispatch holds listenersMutex.
    std::mutex additionsMutex;
    std::vector<std::pair<std::uint64_t, Listener>> additions;
    std::mutex removalsMutex;
    std::vector<std::uint64_t> removals;
    // Both id counters start at 1, which leaves 0 free to mean that no id was given out yet.
    std::atomic<std::uint64_t> nextListener{1};

    std::mutex topicsMutex;
    // A multimap, so one topic can have several subscribers, each with its own entry.
    TopicRegistry topics;
    std::shared_mutex subscriptionsMutex;
    std::map<std::uint64_t, Subscription> subscriptions;
    std::atomic<std::uint64_t> nextSubscription{1};

    std::mutex delegateMutex;
    ::Brix::Common::Kernel::IPushNotificationServiceResource::VerifyDelegate delegate;

    std::once_flag brokerOnce;
    std::string brokerHost;
};

ProcessState& State()
{
    // Created on first use; the language makes this initialization thread-safe.
    static ProcessState state;
    return state;
}

std::shared_ptr<spdlog::logger> CallbackLogger()
{
    // Returns a copy of the pointer, so the logger stays alive for the caller even when another
    // thread replaces it, and the logging itself happens outside the lock.
    std::lock_guard lock(State().loggerMutex);
    return State().logger;
}

void SetCallbackLogger(std::shared_ptr<spdlog::logger> logger)
{
    std::lock_guard lock(State().loggerMutex);
    State().logger = std::move(logger);
}

void Check(const char* function, std::uint32_t result)
{
    if (result != 0)
    {
        throw std::runtime_error(
            fmt::format("Error calling PNS API '{}' (return code = {})", function, result));
    }
}

std::string Text(const char* record)
{
    // Building a std::string from a null pointer is undefined, so null becomes an empty text.
    return record == nullptr ? std::string() : std::string(record);
}

std::string Bytes(const NativeByteRange* range)
{
    // The length is taken from the range, so zero bytes inside the data are kept.
    return range == nullptr || range->data == nullptr ? std::string()
                                                      : std::string(range->data, range->length);
}

/// Runs `work` so that nothing escapes into the backend.
template <typename Work>
void Guarded(const char* handler, Work&& work)
{
    // The backend calls these handlers through C-style function pointers, so an exception is
    // logged and dropped here.
    try
    {
        work();
    }
    catch (const std::exception& e)
    {
        CallbackLogger()->error("Unhandled exception in '{}': {}", handler, e.what());
    }
    catch (...)
    {
        CallbackLogger()->error("Unhandled exception in '{}'", handler);
    }
}

template <typename Visit>
void Dispatch(Visit&& visit)
{
    // Updates the listener map from the queues, then visits it. Additions go first: a listener
    // added and removed before this call enters the map and is erased again without being called.
    // In the other order the erase would find nothing and the listener would stay.
    auto& state = State();
    {
        // Taking both mutexes in one scoped_lock avoids a deadlock between threads that dispatch
        // at the same time.
        std::scoped_lock lock(state.additionsMutex, state.listenersMutex);
        for (auto& [id, listener] : state.additions)
        {
            state.listeners.emplace(id, std::move(listener));
        }
        state.additions.clear();
    }
    {
        std::scoped_lock lock(state.removalsMutex, state.listenersMutex);
        for (auto id : state.removals)
        {
            state.listeners.erase(id);
        }
        state.removals.clear();
    }
    // Held during the visits, so dispatches on different threads run one after another. The queue
    // mutexes are free by now, which lets a listener call AddListener or RemoveListener; such
    // changes count from the next dispatch. An exception from a listener ends this round.
    std::lock_guard lock(state.listenersMutex);
    for (const auto& [id, listener] : state.listeners)
    {
        visit(listener);
    }
}

void OnMessageHandler(const char* text, const NativeByteRange* bytes, NativeWord)
{
    Guarded("OnMessageHandler",
            [&]
            {
                // Copied once before the dispatch, so the listeners share the same strings and do
                // not depend on the backend's pointers.
                const auto first = Text(text);
                const auto second = Bytes(bytes);
                Dispatch(
                    [&](const Listener& listener)
                    {
                        // A listener may register just one of its two functions; calling an empty
                        // one would throw and end the round.
                        if (listener.first)
                        {
                            listener.first(first, second);
                        }
                    });
            });
}

void OnTokenReceivedHandler(const char* token, NativeWord)
{
    Guarded("OnTokenReceivedHandler",
            [&]
            {
                const auto text = Text(token);
                Dispatch(
                    [&](const Listener& listener)
                    {
                        if (listener.second)
                        {
                            listener.second(text);
                        }
                    });
            });
}

void OnTopicMessageHandler(const char* topic, const NativeByteRange* payload, NativeWord context)
{
    Guarded("OnTopicMessageHandler",
            [&]
            {
                auto& state = State();
                // The shared lock lasts through the subscriber's call, so Unsubscribe cannot erase
                // the entry while it runs, and several topic messages can be handled in parallel.
                // A subscriber must not call Subscribe or Unsubscribe from here, because both need
                // this mutex exclusively.
                std::shared_lock lock(state.subscriptionsMutex);
                auto found = state.subscriptions.find(context);
                if (found == state.subscriptions.end())
                {
                    // Reached when a message arrives for a subscription that has already been
                    // erased.
                    CallbackLogger()->error("Invalid subscription_id ({}) in 'topic callback'", context);
                    return;
                }
                if (found->second.entry->second)
                {
                    found->second.entry->second(Text(topic), Bytes(payload));
                }
            });
}

/// The backend's configuration block under construction.
class CConfigBlock
{
public:
    CConfigBlock()
    {
        m_bytes.reserve(1024);
        // The header starts as zeros, so an optional field that is not set stays zero. Texts are
        // appended behind it.
        m_bytes.resize(ModuleHost::PushConfig::kHeaderSize);
    }

    void Set(std::size_t offset, std::uint32_t value)
    {
        // Writes the lowest byte first whatever the host's byte order: 30000 (0x7530) is stored as
        // 30 75 00 00. The offset is not checked and must lie within the block.
        for (int i = 0; i < 4; ++i)
        {
            m_bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }

    void Append(std::size_t field, const std::string& text)
    {
        // With "abc" as the first text, the field gets size 4 and offset 88, and the next text
        // starts at 92. Offsets stay right when the vector moves its memory, which pointers would
        // not. The offset must be taken before the insert.
        Set(field, static_cast<std::uint32_t>(text.size() + 1));
        Set(field + 4, static_cast<std::uint32_t>(m_bytes.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back('\0');
    }

    const char* Finish()
    {
        // The total is known only after the last Append, so this comes last. The returned pointer
        // is valid until the block changes or is destroyed.
        Set(ModuleHost::PushConfig::kTotalSizeOffset, static_cast<std::uint32_t>(m_bytes.size()));
        return m_bytes.data();
    }

private:
    std::vector<char> m_bytes;
};

NativeWord Word(const void* pointer)
{
    return reinterpret_cast<NativeWord>(pointer);
}

}  // namespace

CPushNotificationServiceResource::CPushNotificationServiceResource(
    std::shared_ptr<ModuleHost::CModuleManager> moduleManager, std::shared_ptr<spdlog::logger> logger)
    : m_moduleManager(std::move(moduleManager)), m_logger(std::move(logger))
{
    // The slot is shared by the process, so whichever constructor or destructor ran last decides
    // where callbacks log.
    SetCallbackLogger(m_logger);
}

CPushNotificationServiceResource::~CPushNotificationServiceResource()
{
    // Callbacks can still arrive after this object is gone; they then find a logger that discards
    // its output.
    SetCallbackLogger(
        std::make_shared<spdlog::logger>("null", std::make_shared<spdlog::sinks::null_sink_mt>()));
}

::Brix::Common::Kernel::ResourceType CPushNotificationServiceResource::GetResourceType() const
{
    return ::Brix::Common::Kernel::ResourceType::PushNotificationService;
}

std::uint64_t CPushNotificationServiceResource::AddListener(const MessageFunction& onMessage,
                                                            const TokenFunction& onToken)
{
    // Copies both functions and hands the copies to the moving overload, so registration is
    // written once.
    return AddListener(MessageFunction(onMessage), TokenFunction(onToken));
}

std::uint64_t CPushNotificationServiceResource::AddListener(MessageFunction&& onMessage,
                                                            TokenFunction&& onToken)
{
    auto& state = State();
    const auto id = state.nextListener++;
    std::lock_guard lock(state.additionsMutex);
    // Only queued here: the listener gets its first call from a dispatch that starts later.
    state.additions.emplace_back(id, Listener(std::move(onMessage), std::move(onToken)));
    return id;
}

void CPushNotificationServiceResource::RemoveListener(std::uint64_t listener)
{
    // Takes effect at the next dispatch, so a round already running may still call the listener.
    // An unknown id does no harm, as erasing a missing key does nothing.
    std::lock_guard lock(State().removalsMutex);
    State().removals.push_back(listener);
}

std::uint64_t CPushNotificationServiceResource::Subscribe(const std::string& topic, TopicFunction subscriber)
{
    auto& state = State();
    TopicRegistry::iterator entry;
    {
        std::lock_guard lock(state.topicsMutex);
        entry = state.topics.emplace(topic, std::move(subscriber));
    }
    // Remains 0 if a step fails before an id is drawn; the cleanup below then erases nothing, as 0
    // is not a used id.
    std::uint64_t id = 0;
    try
    {
        {
            // The entry must exist before the backend is called, because a message may arrive
            // before PnsSubscribe returns. The lock is released first, since the callback needs
            // the same mutex.
            std::unique_lock lock(state.subscriptionsMutex);
            id = state.nextSubscription++;
            state.subscriptions.emplace(id, Subscription{kUnknownHandle, entry});
        }
        std::int32_t handle = kUnknownHandle;
        NativeWord name = Word(topic.c_str());
        Check("PnsSubscribe",
              m_moduleManager->PnsSubscribe(name, Word(reinterpret_cast<void*>(&OnTopicMessageHandler)), id,
                                            Word(&handle)));
        // The handle is filled in afterwards; message delivery uses the id alone, and only
        // Unsubscribe needs the handle.
        std::unique_lock lock(state.subscriptionsMutex);
        state.subscriptions[id].handle = handle;
        return id;
    }
    catch (...)
    {
        {
            // Undoes the registration in reverse: the subscription goes before the topic entry its
            // iterator points to. The caller then gets the original exception.
            std::unique_lock lock(state.subscriptionsMutex);
            state.subscriptions.erase(id);
        }
        std::lock_guard lock(state.topicsMutex);
        state.topics.erase(entry);
        throw;
    }
}

void CPushNotificationServiceResource::Unsubscribe(std::uint64_t subscription)
{
    auto& state = State();
    std::int32_t handle = kUnknownHandle;
    {
        std::unique_lock lock(state.subscriptionsMutex);
        auto found = state.subscriptions.find(subscription);
        if (found == state.subscriptions.end())
        {
            // An id that is unknown or already unsubscribed is ignored without an error.
            return;
        }
        handle = found->second.handle;
    }
    // Called without a lock, so callbacks running meanwhile are not blocked. If the backend
    // refuses, the exception leaves both entries in place and the call can be repeated.
    Check("PnsUnsubscribe", m_moduleManager->PnsUnsubscribe(static_cast<std::uint32_t>(handle)));
    std::unique_lock lock(state.subscriptionsMutex);
    // Looked up again because another thread may have removed the subscription while no lock was
    // held.
    auto found = state.subscriptions.find(subscription);
    if (found != state.subscriptions.end())
    {
        {
            // The one place that holds both mutexes, subscriptions first; code that needs both
            // must keep this order. The topic entry is erased while the iterator to it is still at
            // hand.
            std::lock_guard topicsLock(state.topicsMutex);
            state.topics.erase(found->second.entry);
        }
        state.subscriptions.erase(found);
    }
}

std::string CPushNotificationServiceResource::CreateTopic(const std::string& topic, bool recreate)
{
    if (recreate)
    {
        // A failed deletion throws, so the topic is then not created.
        DeleteTopic(topic);
    }
    char output[ModuleHost::kPushTopicTextSize] = {};
    NativeWord name = Word(topic.c_str());
    NativeWord empty = Word("");
    Check("PnsCreateTopic", m_moduleManager->PnsCreateTopic(name, empty, Word(output)));
    // strnlen stops at 256 bytes, so the read stays inside the buffer even if the backend leaves
    // no terminating zero.
    return std::string(output, strnlen(output, sizeof(output)));
}

void CPushNotificationServiceResource::DeleteTopic(const std::string& topic)
{
    NativeWord name = Word(topic.c_str());
    Check("PnsDeleteTopic", m_moduleManager->PnsDeleteTopic(name));
}

void CPushNotificationServiceResource::Publish(const std::string& topic, const std::string& message)
{
    NativeWord name = Word(topic.c_str());
    // Points into the message without copying it. The explicit length lets the message contain
    // zero bytes, while the topic name ends at its first zero.
    const NativeByteRange range{message.data(), message.size()};
    Check("PnsPublish", m_moduleManager->PnsPublish(name, Word(&range)));
}

void CPushNotificationServiceResource::Configure(
    std::int32_t timeoutMs, const std::string& clientIdentity,
    const ::Brix::Common::DataDefinition::Common::HttpProxy* proxy, const std::string& instanceId)
{
    namespace Config = ModuleHost::PushConfig;
    auto& state = State();
    // The environment is read once per process, so a later change of the variable has no effect.
    // An unset variable gives an empty host, and the block's broker field then stays zero.
    std::call_once(state.brokerOnce,
                   [&]
                   {
                       const char* value = std::getenv("CORVANE_BROKER_HOSTNAME");
                       state.brokerHost = value == nullptr ? "" : value;
                   });

    CConfigBlock block;
    block.Set(Config::kVersionOffset, Config::kVersion);
    block.Set(Config::kOneOffset, 1);
    block.Set(Config::kTimeoutOffset, static_cast<std::uint32_t>(timeoutMs));
    block.Append(Config::kClientIdentityOffset, clientIdentity);
    if (!state.brokerHost.empty())
    {
        block.Append(Config::kBrokerHostOffset, state.brokerHost);
    }
    // The port is written only together with a server address; a proxy that has just a port is
    // treated like no proxy.
    if (proxy != nullptr && proxy->has_server() && !proxy->server().empty())
    {
        block.Append(Config::kProxyAddressOffset, proxy->server());
        if (proxy->has_port())
        {
            block.Set(Config::kProxyPortOffset, proxy->port());
        }
    }
    if (!instanceId.empty())
    {
        block.Append(Config::kInstanceIdOffset, instanceId);
    }
    // The block is a local variable and stays valid until Configure returns. A failure here throws
    // before the handlers are registered.
    Check("PnsConfig", m_moduleManager->PnsConfig(Word(block.Finish())));

    if (!m_clientRegistered)
    {
        Check("PnsRegisterClient",
              m_moduleManager->PnsRegisterClient(Word(reinterpret_cast<void*>(&OnMessageHandler)), 0,
                                                 Word(reinterpret_cast<void*>(&OnTokenReceivedHandler)), 0));
        // Set only after success, so a failed registration is tried again by the next Configure,
        // while later successful calls just send the new block.
        m_clientRegistered = true;
    }
}

std::uint32_t CPushNotificationServiceResource::VerifyCertificateChain(const std::uint8_t* chain,
                                                                       std::size_t length, std::uint32_t,
                                                                       const char* hostName,
                                                                       std::uint32_t* verdict)
{
    // The return value tells whether a check took place, the verdict how it ended: a refused chain
    // returns 0 with verdict 42. Without a delegate the answer is 7000, and on a null argument or
    // an exception 7013; in those cases the verdict is not written.
    auto& state = State();
    // Held while the delegate runs, so replacing it waits for a running check. The delegate must
    // not call SetVerifyCertificateChainDelegate itself.
    std::lock_guard lock(state.delegateMutex);
    if (!state.delegate)
    {
        m_logger->error("PushNotificationServiceResource: cannot call 'VerifyCertificateChainDelegate'");
        return kNoDelegate;
    }
    try
    {
        // Null arguments are thrown as exceptions so that they share the logging and the 7013
        // answer below.
        if (hostName == nullptr)
        {
            throw std::invalid_argument("hostname is NULL");
        }
        if (verdict == nullptr)
        {
            throw std::invalid_argument("result is NULL");
        }
        std::vector<std::uint8_t> bytes;
        // A null chain reaches the delegate as an empty vector, whatever the length says.
        if (chain != nullptr)
        {
            bytes.assign(chain, chain + length);
        }
        *verdict = state.delegate(bytes, hostName) ? kVerdictAccepted : kVerdictRefused;
        return 0;
    }
    catch (const std::exception& e)
    {
        m_logger->error(
            "PushNotificationServiceResource: failed calling 'VerifyCertificateChainDelegate': {}", e.what());
    }
    catch (...)
    {
        m_logger->error("PushNotificationServiceResource: failed calling 'VerifyCertificateChainDelegate'");
    }
    return kVerificationFailed;
}

void CPushNotificationServiceResource::SetVerifyCertificateChainDelegate(VerifyDelegate delegate)
{
    std::lock_guard lock(State().delegateMutex);
    // An empty delegate switches verification off again, and later checks answer 7000.
    State().delegate = std::move(delegate);
}

}  // namespace Brix::Kernel::Common
