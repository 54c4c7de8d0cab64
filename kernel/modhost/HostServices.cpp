/*
 * Routes a service call from a module to the function that serves its code and turns exceptions
 * into a status. The host's own services come from a table built once and read without a lock;
 * other codes are looked up among the bodies registered at run time. The manager, logger,
 * certificate check and registrations share one state behind a mutex. Callers copy what they need
 * under that mutex and use it after unlocking, because a callback or service may enter this code
 * again.
 */
#include "kernel/modhost/HostServices.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "kernel/modhost/ModuleManager.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

constexpr std::uint32_t kArgumentArray = 0x80000000u;
constexpr std::uint32_t kOptionUnknown = 7014;
constexpr std::uint32_t kReferenceTag = 0x44464C54;  // "TLFD" in memory order
constexpr std::uint64_t kHostPlatform = 0x000002260001000Dull;
constexpr int kErrorLevel = 4;
constexpr const char* kLoggerName = "ModuleManager";

/// What a module holds while it uses another module's entry.
struct ModuleReference
{
    // Set on creation and compared by ReleaseModuleReference before it deletes the object.
    std::uint32_t tag = kReferenceTag;
    ModuleHandlePtr handle;
};

struct RegisteredService
{
    std::uint8_t arguments;
    KernelHostService body;
};

// The mutex guards all the other members. Codes in registered do not overlap with ServiceTable,
// since SetKernelHostService refuses those.
struct HostState
{
    std::mutex mutex;
    std::weak_ptr<CModuleManager> manager;
    std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger;
    VerifyCertificateChainCallback verify;
    std::map<std::uint32_t, RegisteredService> registered;
};

// Built on first use, which the language makes thread-safe, so the setters work whatever the order
// of static initialisation.
HostState& State()
{
    static HostState state;
    return state;
}

// The ranges follow the top bits of the code: 0xC0000001 gives 5, 0x80000001 gives 4, 0x40000000
// gives 3, 0x10000000 gives 2 and 0x0FFFFFFF gives 0.
int LogLevelOf(std::uint32_t messageCode)
{
    if (messageCode > 0xBFFFFFFFu)
    {
        return 5;
    }
    if (messageCode >= 0x80000000u)
    {
        return 4;
    }
    if (messageCode > 0x3FFFFFFFu)
    {
        return 3;
    }
    return messageCode < 0x10000000u ? 0 : 2;
}

std::uint32_t LogMessage(const HostServiceArguments& a)
{
    // The text is the third word and the message code the first; the other words are not read.
    if (a[2] == 0)
    {
        return kInvalidArgument;
    }
    HostServicesLog(Utf16ToUtf8(As<const char16_t*>(a[2])), LogLevelOf(static_cast<std::uint32_t>(a[0])));
    return kSuccess;
}

/// Debug output: only the format's text is written (placeholders are not
/// expanded), except that a format of exactly "%s" writes its first
/// argument. The out length receives the text's length in bytes.
std::uint32_t WriteDebugOutput(const std::string& text, NativeWord outLength)
{
    HostServicesLog(text, 1);
    StoreIfGiven(outLength, static_cast<std::uint64_t>(text.size()));
    return kSuccess;
}

std::uint32_t DebugOutput(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    const std::string format = As<const char*>(a[0]);
    // The second word points to an argument list, so its first element is the text pointer. "%s"
    // with "ready" writes "ready" and length 5, whereas "x=%d" is written as it stands with length
    // 4.
    if (format == "%s" && a[1] != 0)
    {
        return WriteDebugOutput(*As<const char* const*>(a[1]), a[2]);
    }
    return WriteDebugOutput(format, a[2]);
}

std::uint32_t DebugOutputUtf16(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    const auto format = LocaleName(a[0]);
    if (format == "%s" && a[1] != 0)
    {
        return WriteDebugOutput(LocaleName(*As<const NativeWord*>(a[1])), a[2]);
    }
    return WriteDebugOutput(format, a[2]);
}

std::uint32_t HostPlatform(const HostServiceArguments& a)
{
    if (a[0] == 0)
    {
        return kInvalidArgument;
    }
    *As<std::uint64_t*>(a[0]) = kHostPlatform;
    return kSuccess;
}

std::uint32_t TakeModuleReference(const HostServiceArguments& a)
{
    std::shared_ptr<CModuleManager> manager;
    {
        // The weak pointer is locked under the mutex, and the resulting shared pointer keeps the
        // manager alive for the rest of the call.
        std::lock_guard lock(State().mutex);
        manager = State().manager.lock();
    }
    if (!manager)
    {
        return kStatusModuleMissing;
    }
    if (a[1] != 1)
    {
        return kNotServed;
    }
    if (a[2] == 0 || a[3] == 0)
    {
        return kInvalidArgument;
    }
    const auto number = static_cast<std::uint32_t>(a[0]);
    CModuleManager::CheckManaged(number);
    // The entry is stored before the handle moves into the reference, as the handle would be empty
    // afterwards. A null handle still succeeds: the caller gets a null entry and a reference it
    // has to release.
    auto handle = manager->GetModule(number);
    *As<EntryFunction*>(a[3]) = handle ? handle->entry : nullptr;
    *As<ModuleReference**>(a[2]) = new ModuleReference{kReferenceTag, std::move(handle)};
    return kSuccess;
}

// Deleting the reference drops the module handle it holds. The pointer must come from
// TakeModuleReference and is gone after a successful call.
std::uint32_t ReleaseModuleReference(const HostServiceArguments& a)
{
    auto* reference = As<ModuleReference*>(a[0]);
    if (reference == nullptr || reference->tag != kReferenceTag)
    {
        return kInvalidArgument;
    }
    delete reference;
    return kSuccess;
}

// No option is known here: a null first word is an invalid argument, and any other answers
// kOptionUnknown.
std::uint32_t OptionQuery(const HostServiceArguments& a)
{
    return a[0] == 0 ? kInvalidArgument : kOptionUnknown;
}

std::uint32_t VerifyCertificateChain(const HostServiceArguments& a)
{
    VerifyCertificateChainCallback verify;
    {
        std::lock_guard lock(State().mutex);
        // Copied so that the check runs unlocked: it may take long, and logging from it through
        // HostServicesLog needs the same mutex.
        verify = State().verify;
    }
    if (!verify)
    {
        return kNotServed;
    }
    return verify(As<const std::uint8_t*>(a[0]), a[1], static_cast<std::uint32_t>(a[2]),
                  As<const char*>(a[3]), As<std::uint32_t*>(a[4]));
}

// Each row is the code, the number of words to copy in the array form of a call, and the body.
constexpr HostServiceEntry kModuleServices[] = {
    {806, 4, &LogMessage},    {2000, 3, &DebugOutputUtf16},       {2017, 3, &DebugOutput},
    {2023, 1, &HostPlatform}, {2034, 4, &TakeModuleReference},    {2035, 1, &ReleaseModuleReference},
    {2065, 2, &OptionQuery},  {2070, 5, &VerifyCertificateChain},
};

/// Every service the host serves itself, by code; built once.
const std::unordered_map<std::uint32_t, HostServiceEntry>& ServiceTable()
{
    static const auto table = []
    {
        std::unordered_map<std::uint32_t, HostServiceEntry> services;
        for (const auto family :
             {std::span<const HostServiceEntry>(kModuleServices), MemoryServices(), FileServices(),
              ProcessServices(), ThreadServices(), SynchronisationServices(), TlsServices(), SocketServices(),
              ProductServices(), TextServices()})
        {
            for (const auto& entry : family)
            {
                // A code listed twice throws, which leaves the static unset. The next call tries
                // to build it again, so HostServices keeps answering kFailure instead of picking
                // one of the two.
                if (!services.emplace(entry.code, entry).second)
                {
                    throw std::logic_error("host service " + std::to_string(entry.code) + " is listed twice");
                }
            }
        }
        return services;
    }();
    return table;
}

/// Calls `body` with the call's words: those given directly, or `count`
/// words read from the array that the first word points to.
template <typename Body>
std::uint32_t CallWith(std::uint32_t code, std::size_t count, const HostServiceArguments& direct,
                       const Body& body)
{
    if ((code & kArgumentArray) == 0)
    {
        return body(direct);
    }
    const auto* array = As<const NativeWord*>(direct[0]);
    // A null array is accepted for a service that takes no words.
    if (array == nullptr && count > 0)
    {
        return kInvalidArgument;
    }
    HostServiceArguments arguments{};
    // Code 0x800007E1 is service 2017 in array form: three words are copied and the rest stay 0.
    // The count has to fit HostServiceArguments.
    for (std::size_t i = 0; i < count; ++i)
    {
        arguments[i] = array[i];
    }
    return body(arguments);
}

}  // namespace

void HostServicesLog(const std::string& text, int level)
{
    std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger;
    {
        std::lock_guard lock(State().mutex);
        // The write happens after unlocking, so a logger that calls a host service does not block
        // on this mutex.
        logger = State().logger;
    }
    if (logger)
    {
        logger->Write(text, level, kLoggerName);
    }
}

std::uint32_t HostServices(std::uint32_t code, NativeWord a1, NativeWord a2, NativeWord a3, NativeWord a4,
                           NativeWord a5, NativeWord a6, NativeWord a7)
{
    const HostServiceArguments direct{a1, a2, a3, a4, a5, a6, a7};
    const auto service = code & ~kArgumentArray;
    // Modules expect a status, so an exception derived from std::exception must not travel through
    // the callback into them.
    try
    {
        const auto& table = ServiceTable();
        if (auto found = table.find(service); found != table.end())
        {
            return CallWith(code, found->second.arguments, direct, found->second.body);
        }
        RegisteredService registered;
        {
            std::lock_guard lock(State().mutex);
            if (auto found = State().registered.find(service); found != State().registered.end())
            {
                // The copy keeps the body alive while it runs, even if SetKernelHostService
                // replaces or removes it meanwhile.
                registered = found->second;
            }
        }
        if (!registered.body)
        {
            return kNotServed;
        }
        return CallWith(code, registered.arguments, direct, registered.body);
    }
    catch (const std::exception& e)
    {
        HostServicesLog(
            "ModuleManger: unexpected error during function " + std::to_string(service) + ": " + e.what(),
            kErrorLevel);
        return kFailure;
    }
}

void SetHostServicesManager(std::weak_ptr<CModuleManager> manager)
{
    std::lock_guard lock(State().mutex);
    State().manager = std::move(manager);
}

void SetHostServicesLogger(std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger)
{
    std::lock_guard lock(State().mutex);
    State().logger = std::move(logger);
}

void SetVerifyCertificateChainCallback(VerifyCertificateChainCallback callback)
{
    std::lock_guard lock(State().mutex);
    State().verify = std::move(callback);
}

// HostServices clears the top bit before its lookup, so a code has to be registered without it. A
// second registration for a code replaces the first.
void SetKernelHostService(std::uint32_t code, std::uint8_t arguments, KernelHostService service)
{
    if (ServiceTable().contains(code))
    {
        throw std::logic_error("host service " + std::to_string(code) + " is served by the host");
    }
    std::lock_guard lock(State().mutex);
    if (service)
    {
        State().registered[code] = RegisteredService{arguments, std::move(service)};
    }
    else
    {
        State().registered.erase(code);
    }
}

}  // namespace Brix::Kernel::ModuleHost
