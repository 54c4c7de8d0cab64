#include "kernel/modhost/HostServices.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

#include "kernel/modhost/ModuleManager.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr std::uint32_t kArgumentArray = 0x80000000u;
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kOutOfMemory = 7002;
constexpr std::uint32_t kMissingArgument = 7010;
constexpr std::uint32_t kOptionUnknown = 7014;
constexpr std::uint32_t kUnexpected = 5000;
constexpr std::uint32_t kReferenceTag = 0x44464C54;  // "TLFD" in memory order
constexpr std::uint64_t kHostPlatform = 0x000002260001000Dull;
constexpr int kErrorLevel = 4;
constexpr const char* kLoggerName = "ModuleManager";

/// What a module holds while it uses another module's entry.
struct ModuleReference
{
    std::uint32_t tag = kReferenceTag;
    ModuleHandlePtr handle;
};

struct HostState
{
    std::mutex mutex;
    std::weak_ptr<CModuleManager> manager;
    std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger;
    VerifyCertificateChainCallback verify;
    std::map<std::uint32_t, KernelHostService> kernelServices;
};

HostState& State()
{
    static HostState state;
    return state;
}

void Log(const std::string& text, int level)
{
    std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger;
    {
        std::lock_guard lock(State().mutex);
        logger = State().logger;
    }
    if (logger)
    {
        logger->Write(text, level, kLoggerName);
    }
}

template <typename T>
T As(NativeWord word)
{
    return reinterpret_cast<T>(word);
}

/// How many words each service served here takes; the array form of a call
/// reads exactly that many.
std::size_t ArgumentCount(std::uint32_t code)
{
    static const std::map<std::uint32_t, std::size_t> kCounts{
        {100, 2},  {101, 1},  {102, 3},  {602, 3},  {603, 3},  {604, 2},  {605, 2},
        {806, 4},  {2017, 3}, {2022, 2}, {2023, 1}, {2034, 4}, {2035, 1}, {2040, 1},
        {2043, 1}, {2044, 1}, {2062, 1}, {2065, 2}, {2070, 5}};
    auto found = kCounts.find(code);
    return found == kCounts.end() ? 0 : found->second;
}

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

std::uint32_t ModuleReferenceService(NativeWord number, NativeWord kind, NativeWord outReference,
                                     NativeWord outEntry)
{
    std::shared_ptr<CModuleManager> manager;
    {
        std::lock_guard lock(State().mutex);
        manager = State().manager.lock();
    }
    if (!manager)
    {
        return kStatusModuleMissing;
    }
    if (kind != 1)
    {
        return kStatusNotHandled;
    }
    if (outReference == 0 || outEntry == 0)
    {
        return kMissingArgument;
    }
    auto handle = manager->GetModule(static_cast<std::uint32_t>(number));
    *As<EntryFunction*>(outEntry) = handle ? handle->entry : nullptr;
    *As<ModuleReference**>(outReference) = new ModuleReference{kReferenceTag, std::move(handle)};
    return kSuccess;
}

std::uint32_t Dispatch(std::uint32_t code, const std::array<NativeWord, 7>& a)
{
    switch (code)
    {
        case 100:
        {
            if (a[1] == 0)
            {
                return kMissingArgument;
            }
            void* memory = std::malloc(a[0]);
            *As<void**>(a[1]) = memory;
            return memory == nullptr ? kOutOfMemory : kSuccess;
        }
        case 101:
            std::free(As<void*>(a[0]));
            return kSuccess;
        case 102:
        {
            if (a[2] == 0)
            {
                return kMissingArgument;
            }
            void* memory = std::realloc(As<void*>(a[0]), a[1]);
            if (memory == nullptr)
            {
                return kOutOfMemory;
            }
            *As<void**>(a[2]) = memory;
            return kSuccess;
        }
        case 602:
        case 604:
        case 603:
        case 605:
        {
            const bool lower = code == 602 || code == 604;
            auto c = static_cast<std::uint32_t>(a[0]);
            if (lower && c >= 'A' && c <= 'Z')
            {
                c += 'a' - 'A';
            }
            else if (!lower && c >= 'a' && c <= 'z')
            {
                c -= 'a' - 'A';
            }
            if (a[1] == 0)
            {
                return kMissingArgument;
            }
            *As<std::uint32_t*>(a[1]) = c;
            return kSuccess;
        }
        case 806:
            if (a[2] == 0)
            {
                return kMissingArgument;
            }
            Log(Utf16ToUtf8(As<const char16_t*>(a[2])), LogLevelOf(static_cast<std::uint32_t>(a[0])));
            return kSuccess;
        case 2017:
            if (a[0] != 0)
            {
                Log(As<const char*>(a[0]), 1);
            }
            return kSuccess;
        case 2023:
            if (a[0] == 0)
            {
                return kMissingArgument;
            }
            *As<std::uint64_t*>(a[0]) = kHostPlatform;
            return kSuccess;
        case 2034:
            return ModuleReferenceService(a[0], a[1], a[2], a[3]);
        case 2035:
        {
            auto* reference = As<ModuleReference*>(a[0]);
            if (reference == nullptr || reference->tag != kReferenceTag)
            {
                return kMissingArgument;
            }
            delete reference;
            return kSuccess;
        }
        case 2040:
            if (a[0] == 0)
            {
                return kMissingArgument;
            }
            *As<std::uint32_t*>(a[0]) = static_cast<std::uint32_t>(::getpid());
            return kSuccess;
        case 2062:
            return a[0] == 256 || a[0] == 257 ? kSuccess : kStatusNotHandled;
        case 2065:
            return a[0] == 0 ? kMissingArgument : kOptionUnknown;
        case 2070:
        {
            VerifyCertificateChainCallback verify;
            {
                std::lock_guard lock(State().mutex);
                verify = State().verify;
            }
            if (!verify)
            {
                return kStatusNotHandled;
            }
            return verify(As<const std::uint8_t*>(a[0]), a[1], static_cast<std::uint32_t>(a[2]),
                          As<const char*>(a[3]), As<std::uint32_t*>(a[4]));
        }
        default:
        {
            KernelHostService service;
            {
                std::lock_guard lock(State().mutex);
                auto found = State().kernelServices.find(code);
                if (found != State().kernelServices.end())
                {
                    service = found->second;
                }
            }
            return service ? service(a[0], a[1]) : kStatusNotHandled;
        }
    }
}

}  // namespace

std::uint32_t HostServices(std::uint32_t code, NativeWord a1, NativeWord a2, NativeWord a3, NativeWord a4,
                           NativeWord a5, NativeWord a6, NativeWord a7)
{
    std::array<NativeWord, 7> arguments{a1, a2, a3, a4, a5, a6, a7};
    if ((code & kArgumentArray) != 0)
    {
        code &= ~kArgumentArray;
        const auto* array = As<const NativeWord*>(a1);
        const auto count = ArgumentCount(code);
        if (array == nullptr && count > 0)
        {
            return kMissingArgument;
        }
        arguments.fill(0);
        for (std::size_t i = 0; i < count; ++i)
        {
            arguments[i] = array[i];
        }
    }
    try
    {
        return Dispatch(code, arguments);
    }
    catch (const std::exception& e)
    {
        Log("ModuleManger: unexpected error during function " + std::to_string(code) + ": " + e.what(),
            kErrorLevel);
        return kUnexpected;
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

void SetKernelHostService(std::uint32_t code, KernelHostService service)
{
    std::lock_guard lock(State().mutex);
    if (service)
    {
        State().kernelServices[code] = std::move(service);
    }
    else
    {
        State().kernelServices.erase(code);
    }
}

}  // namespace Brix::Kernel::ModuleHost
