/*
 * Emulates a configuration engine in memory behind one entry function that switches on a command
 * number. A single shared Engine holds the committed values as a JSON tree, the staged values of
 * open transactions and the registered callbacks, guarded by one mutex. An RPC request goes from
 * RpcCall to Run, which asks the host for permission, works on the tree and returns an Answer;
 * RpcCall then writes the reply and sends change notifications. Calls out to the host's permission
 * service and to the callbacks are made without the mutex, because they may lead back into the
 * engine.
 */
#include "kernel/modhost/standin/StandInConfigEngine.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/modhost/ConfigEngineBlocks.h"
#include "kernel/modhost/HostServices.h"
#include "kernel/modhost/standin/StandInModules.h"

namespace Brix::Kernel::ModuleHost::StandIn
{
namespace
{

using Json = nlohmann::json;

constexpr std::uint32_t kMissingArgument = 7010;
constexpr std::uint32_t kUnexpectedFailure = 5000;
constexpr std::uint32_t kResourceNotFound = 21001;
constexpr std::uint32_t kInvalidPolicy = 21002;
constexpr const char* kMethodPrefix = "_CE.rpc_api.";

// Identified by its three fields together: the same callback with another name or context counts
// as a separate registration.
struct Registration
{
    // A copy, so the module's own string need not outlive the registration call.
    std::string name;
    void* context;
    EntryFunction callback;
};

// The mutex guards the other fields. It is not recursive, so code that holds it must not call
// NotifyChange or another function that locks it.
struct Engine
{
    std::mutex mutex;
    unsigned initialisations = 0;
    Json values = Json::object();
    /// Values written inside each open transaction, by number.
    std::map<std::uint64_t, Json> transactions;
    // Starts at 1 because 0 means "no transaction" in TransactionOf.
    std::uint64_t nextTransaction = 1;
    std::uint64_t nextChange = 1;
    std::vector<Registration> registrations;
};

Engine& State()
{
    // Built on the first call; the language makes this initialisation safe when several threads
    // arrive at once.
    static Engine engine;
    return engine;
}

template <typename T>
T As(NativeWord word)
{
    return reinterpret_cast<T>(word);
}

// Splits at dots and returns at least one segment. In "net.proxy.port" the dots at 3 and 9 move
// start to 4 and then 10, giving "net", "proxy" and "port". Adjacent dots give an empty segment.
std::vector<std::string> Segments(const std::string& path)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (auto dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start))
    {
        segments.push_back(path.substr(start, dot - start));
        start = dot + 1;
    }
    segments.push_back(path.substr(start));
    return segments;
}

// Returns a copy of the node. A missing path, a path that runs through a non-object and a stored
// null look the same to the caller: null.
Json ValueAt(const Json& tree, const std::string& path)
{
    const Json* node = &tree;
    for (const auto& segment : Segments(path))
    {
        if (!node->is_object() || !node->contains(segment))
        {
            return nullptr;
        }
        // On a const tree, operator[] requires that the key exists, which is why contains is
        // tested first.
        node = &(*node)[segment];
    }
    return *node;
}

// Creates the path as it goes and replaces whatever non-object stands in the way: writing 1 at
// "a.b" into {"a":5} gives {"a":{"b":1}}, and the 5 is gone.
void SetValueAt(Json& tree, const std::string& path, const Json& value)
{
    Json* node = &tree;
    for (const auto& segment : Segments(path))
    {
        if (!node->is_object())
        {
            *node = Json::object();
        }
        // On a mutable tree a missing key is added as null, which the next round turns into an
        // object.
        node = &(*node)[segment];
    }
    *node = value;
}

/// Calls every change notification, outside the engine's lock.
void NotifyChange()
{
    std::vector<Registration> registrations;
    {
        std::lock_guard lock(State().mutex);
        // Callbacks run from this copy, so they may register or unregister without blocking on the
        // mutex; such changes take effect from the next notification.
        registrations = State().registrations;
    }
    for (const auto& registration : registrations)
    {
        registration.callback(0, reinterpret_cast<NativeWord>(registration.context), 0, 0, 0, 0, 0, 0);
    }
}

/// Asks the host whether the requesting user may take the step. Requests
/// without a user are the server's own and are not reported.
bool Permitted(const Json& params, std::uint32_t step, std::uint64_t transaction)
{
    if (!params.contains("user_id"))
    {
        return true;
    }
    // A user_id that is not a string does not skip the question: the host is asked with an empty
    // identity.
    const auto identity =
        params["user_id"].is_string() ? params["user_id"].get<std::string>() : std::string();
    TransactionNotice notice;
    // The notice borrows the pointer, so identity must live until the host call has returned.
    notice.identity = identity.c_str();
    notice.transaction = transaction;
    notice.kind = step;
    // Starts as a refusal. Permission needs both a status of 0 and a decision of 0, so a host that
    // answers without writing a decision refuses.
    std::uint32_t decision = 1;
    const auto status = HostServices(kTransactionNoticeService, reinterpret_cast<NativeWord>(&notice),
                                     reinterpret_cast<NativeWord>(&decision), 0, 0, 0, 0, 0);
    return status == 0 && decision == 0;
}

// What one method hands back to RpcCall. An empty error means success; changed asks for
// notifications once the reply has been written.
struct Answer
{
    Json result = nullptr;
    std::string error;
    bool changed = false;
};

std::uint64_t TransactionOf(const Json& params)
{
    const auto found = params.find("transaction_id");
    // An absent or non-integer number, such as the string "5", counts as 0, no transaction.
    return found != params.end() && found->is_number_integer() ? found->get<std::uint64_t>() : 0;
}

std::string TextParam(const Json& params, const char* name)
{
    const auto found = params.find(name);
    return found != params.end() && found->is_string() ? found->get<std::string>() : std::string();
}

/// The engine keeps policies and configurations as JSON texts; converting
/// one checks it and writes it compactly.
Answer Normalised(const std::string& text)
{
    Answer answer;
    // With false as the third argument the parser does not throw on bad text but returns a
    // discarded value, tested next.
    const auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
    {
        answer.error = "invalid policy text";
        return answer;
    }
    answer.result = parsed.dump();
    return answer;
}

// Carries out one method whose prefix has been removed. Each branch settles permission before it
// takes the mutex, since the host must not be called under the lock.
Answer Run(const std::string& method, const Json& params)
{
    auto& engine = State();
    const auto transaction = TransactionOf(params);
    Answer answer;
    auto refuse = [&] { answer.error = "access denied"; };

    if (method == "screen_values_get" || method == "screen_values_set")
    {
        const bool write = method == "screen_values_set";
        if (!Permitted(params, write ? kStepWrite : kStepRead, transaction))
        {
            refuse();
            return answer;
        }
        std::lock_guard lock(engine.mutex);
        // Null stands for direct work on the committed values. Otherwise it points into the
        // transactions map and may be used only while the lock is held.
        Json* staged = nullptr;
        if (transaction != 0)
        {
            auto found = engine.transactions.find(transaction);
            if (found == engine.transactions.end())
            {
                answer.error = "no such transaction";
                return answer;
            }
            staged = &found->second;
        }
        if (write)
        {
            const auto values = params.value("values", Json::object());
            for (const auto& [path, value] : values.items())
            {
                // Keys may be dotted paths: {"net.port":80} is stored as {"net":{"port":80}}.
                SetValueAt(staged != nullptr ? *staged : engine.values, path, value);
            }
            // Staged writes announce nothing; their notification comes with the commit.
            answer.changed = staged == nullptr && !values.empty();
            return answer;
        }
        answer.result = Json::object();
        for (const auto& path : params.value("paths", Json::array()))
        {
            const auto name = path.get<std::string>();
            auto value = staged != nullptr ? ValueAt(*staged, name) : Json(nullptr);
            // A value staged in this transaction hides the committed one. Where none is staged, or
            // null is, the committed value is read.
            answer.result[name] = value.is_null() ? ValueAt(engine.values, name) : value;
        }
        return answer;
    }
    if (method == "transaction_open")
    {
        std::uint64_t number = 0;
        {
            std::lock_guard lock(engine.mutex);
            // The number is drawn first because the host is told it when asked for permission. The
            // lock is dropped for that question, and a refused open uses up its number.
            number = engine.nextTransaction++;
        }
        if (!Permitted(params, kStepOpen, number))
        {
            refuse();
            return answer;
        }
        std::lock_guard lock(engine.mutex);
        engine.transactions[number] = Json::object();
        answer.result = {{"transaction_id", number}};
        return answer;
    }
    if (method == "transaction_commit" || method == "transaction_close")
    {
        const bool commit = method == "transaction_commit";
        if (!Permitted(params, commit ? kStepCommit : kStepClose, transaction))
        {
            refuse();
            return answer;
        }
        std::lock_guard lock(engine.mutex);
        auto found = engine.transactions.find(transaction);
        if (found == engine.transactions.end())
        {
            answer.error = "no such transaction";
            return answer;
        }
        if (commit)
        {
            // Merge patch rules apply: staged {"a":null,"b":3} on {"a":1,"b":2} leaves {"b":3},
            // because null removes a key.
            engine.values.merge_patch(found->second);
            // Has to be read before the next line empties the staged values.
            answer.changed = !found->second.empty();
            // The transaction stays open after a commit and can stage further values; only a close
            // removes it.
            found->second = Json::object();
        }
        else
        {
            // Values staged since the last commit are dropped with the entry.
            engine.transactions.erase(found);
        }
        return answer;
    }
    // Applies to unknown methods as well, so a refused user sees "access denied" rather than
    // "unknown method".
    if (!Permitted(params, kStepStateless, transaction))
    {
        refuse();
        return answer;
    }
    if (method == "convert_policy_to_JSON" || method == "process_policy_for_export")
    {
        // Conversion parses the policy and rewrites it compactly; export returns the text as it
        // came, without parsing it.
        return method == "convert_policy_to_JSON" ? Normalised(TextParam(params, "policy"))
                                                  : Answer{TextParam(params, "policy"), {}, false};
    }
    // A policy needs no preparation for deployment here: the empty result
    // tells the server to deploy the policy data as it is.
    if (method == "process_policy_for_deploy")
    {
        answer.result = "";
        return answer;
    }
    if (method == "convert_configuration_to_JSON")
    {
        return Normalised(TextParam(params, "configuration"));
    }
    if (method == "configuration_from_JSON")
    {
        return Normalised(TextParam(params, "json_configuration"));
    }
    if (method == "process_policy_for_import")
    {
        std::lock_guard lock(engine.mutex);
        // The counter is shared, hence the lock. The identifier goes out as text, "1" for the
        // first import.
        answer.result = {{"policy", TextParam(params, "policy")},
                         {"change_id", std::to_string(engine.nextChange++)}};
        return answer;
    }
    if (method == "create_empty_policy")
    {
        // A string holding the text of an empty object, not an object, since policies are passed
        // as texts.
        answer.result = "{}";
        return answer;
    }
    answer.error = "unknown method: " + method;
    return answer;
}

// Bad requests, refusals and unknown methods are reported inside the reply, with a return value of
// 0. Other return values mean a missing pointer or a reply that could not be stored.
std::uint32_t RpcCall(const ConfigEngineRequestBlock* block)
{
    if (block == nullptr || block->request == nullptr || block->answer == nullptr)
    {
        return kMissingArgument;
    }
    Json reply;
    const auto request = Json::parse(block->request, nullptr, false);
    Answer answer;
    if (request.is_discarded() || !request.is_object())
    {
        answer.error = "the request is not a JSON object";
    }
    else
    {
        reply["id"] = request.value("id", Json(0));
        const auto method = request.value("method", std::string());
        const auto params = request.value("params", Json::object());
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        if (method.rfind(kMethodPrefix, 0) != 0)
        {
            answer.error = "unknown method: " + method;
        }
        else
        {
            // "_CE.rpc_api.transaction_open" arrives in Run as "transaction_open".
            answer = Run(method.substr(std::strlen(kMethodPrefix)), params);
        }
    }
    // Still without an id only when the request was not a JSON object; the reply then carries 0.
    if (!reply.contains("id"))
    {
        reply["id"] = 0;
    }
    reply["result"] = answer.result;
    reply["error"] = answer.error.empty() ? Json(nullptr) : Json(answer.error);
    if (!block->answer->Assign(reply.dump()))
    {
        return kUnexpectedFailure;
    }
    // Run has released the mutex by now, so NotifyChange can take it, and callbacks run after the
    // reply is in place.
    if (answer.changed)
    {
        NotifyChange();
    }
    return 0;
}

/// Applies the texts as JSON merge patches, in order, to an empty object.
std::uint32_t Merge(std::initializer_list<NativeWord> texts, ModuleText* out)
{
    if (out == nullptr)
    {
        return kMissingArgument;
    }
    Json merged = Json::object();
    for (const auto word : texts)
    {
        const auto* text = As<const char*>(word);
        const auto patch = Json::parse(text == nullptr ? "" : text, nullptr, false);
        if (patch.is_discarded())
        {
            // The message takes the place of the merged text, so the caller must check the status
            // before using out as a policy.
            out->Assign("invalid policy text");
            return kInvalidPolicy;
        }
        // Later texts win: {"a":1}, then {"a":2,"b":3}, then {"b":null} end as {"a":2}.
        merged.merge_patch(patch);
    }
    return out->Assign(merged.dump()) ? 0 : kUnexpectedFailure;
}

}  // namespace

// The meaning of a1 to a7 depends on the command: the words may be block pointers, text pointers,
// lengths or out pointers. Commands not listed here go to the handler for common commands with
// their arguments unchanged.
std::uint32_t ConfigEngineEntry(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3,
                                NativeWord a4, NativeWord a5, NativeWord a6, NativeWord a7)
{
    auto& engine = State();
    switch (command)
    {
        case kConfengInit:
        {
            const auto* block = As<const ConfigEngineInitBlock*>(a1);
            if (block == nullptr || block->productTag == nullptr)
            {
                return kMissingArgument;
            }
            std::lock_guard lock(engine.mutex);
            // Repeated initialisation is allowed and just counted; values and registrations stay
            // as they are.
            ++engine.initialisations;
            return 0;
        }
        case kConfengRegisterCallback:
        case kConfengUnregisterCallback:
        {
            const auto* block = As<const CallbackRegistrationBlock*>(a1);
            if (block == nullptr || block->name == nullptr || block->callback == nullptr)
            {
                return kMissingArgument;
            }
            std::lock_guard lock(engine.mutex);
            auto& list = engine.registrations;
            // Both commands first remove an equal registration. Registering twice therefore leaves
            // one entry, so a change calls it once, and unregistering an unknown callback still
            // answers 0.
            std::erase_if(list,
                          [&](const Registration& r) {
                              return r.name == block->name && r.context == block->context &&
                                     r.callback == block->callback;
                          });
            if (command == kConfengRegisterCallback)
            {
                list.push_back({block->name, block->context, block->callback});
            }
            return 0;
        }
        case kConfengRpcCall:
            return RpcCall(As<const ConfigEngineRequestBlock*>(a1));
        case kConfengLoadResource:
        {
            if (a3 == 0 || a4 == 0)
            {
                return kMissingArgument;
            }
            // The stand-in carries no renderer files: resource 0, the list
            // of them, is empty.
            if (a1 != 0 || a2 != 0)
            {
                return kResourceNotFound;
            }
            *As<const char**>(a3) = nullptr;
            *As<std::uint32_t*>(a4) = 0;
            return 0;
        }
        case kConfengReleaseResource:
            // free ignores null, so releasing the empty list handed out by kConfengLoadResource
            // does nothing.
            std::free(As<void*>(a1));
            return 0;
        case kConfengApplyPolicy:
        {
            const auto* text = As<const char*>(a1);
            if (text == nullptr)
            {
                return kMissingArgument;
            }
            // The length in a2 bounds the text, which therefore needs no terminating zero.
            const auto patch = Json::parse(std::string(text, a2), nullptr, false);
            // The patch must be an object, because merge_patch with another kind of value would
            // replace the whole tree.
            if (patch.is_discarded() || !patch.is_object())
            {
                return kInvalidPolicy;
            }
            {
                // This inner scope ends the lock before NotifyChange, which takes the same mutex.
                std::lock_guard lock(engine.mutex);
                engine.values.merge_patch(patch);
            }
            NotifyChange();
            return 0;
        }
        case kConfengExport:
        {
            auto* out = As<ModuleText*>(a4);
            if (a2 == 0 || out == nullptr)
            {
                return kMissingArgument;
            }
            std::lock_guard lock(engine.mutex);
            // Writes the committed values only; what open transactions have staged is not
            // included.
            return out->Assign(engine.values.dump()) ? 0 : kUnexpectedFailure;
        }
        case kConfengPolicyConvert:
            // Converting merges two texts and the commands below three; the out pointer is the
            // word after the last text.
            return Merge({a1, a2}, As<ModuleText*>(a3));
        case kConfengPolicyMerge:
        case kConfengPolicyFill:
            return Merge({a1, a2, a3}, As<ModuleText*>(a4));
        default:
            return AnswerCommonCommand(command, a1, a2, a3, a4, a5, a6, a7);
    }
}

unsigned ConfigEngineInitialisations()
{
    // Taken because another thread may be counting an initialisation at the same moment.
    std::lock_guard lock(State().mutex);
    return State().initialisations;
}

}  // namespace Brix::Kernel::ModuleHost::StandIn
