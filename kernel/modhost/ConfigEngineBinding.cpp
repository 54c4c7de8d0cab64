/*
 * Turns typed C++ calls into numbered commands on the entry function of one native module.
 * Operations such as applying a policy go through Call, which obtains an initialised handle and
 * returns a status that its callers turn into exceptions; text answers arrive in a ModuleText
 * record and are copied out. Initialisation, unregistration, resource loading, the update notice
 * and the transaction closer use the entry directly, because they hold a particular handle or must
 * not start an initialisation. A free function at the end leads the engine's notices back to the
 * manager's transactions.
 */
#include "kernel/modhost/ConfigEngineBinding.h"

#include "kernel/modhost/ProductInformation.h"

#include <array>
#include <stdexcept>

#include "kernel/modhost/HostServices.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

// Both modes send the policy under the same command; this word alone tells the engine which of the
// two is meant.
constexpr std::uint32_t kModePolicy = 0;
constexpr std::uint32_t kModeConfiguration = 9;
constexpr std::uint32_t kUpdateFinished = 60008;

/// One product-code change at a time, so each new list reloads the engine
/// once; the list itself is the host's global product-code text.
std::mutex& ProductCodesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::runtime_error Failure(const std::string& operation, std::uint32_t status)
{
    return std::runtime_error(operation + ": failed with " + std::to_string(status));
}

}  // namespace

CConfigEngineBinding::CConfigEngineBinding(CModuleManager& manager, ConfigEngineSetup setup)
    : m_manager(manager), m_setup(std::move(setup))
{
}

ModuleHandlePtr CConfigEngineBinding::GetConfigEngineHandle()
{
    // Once the flag is set, callers skip the mutex. The acquire load pairs with the release store
    // below, so they also see what the initialising thread wrote.
    if (!m_initialised.load(std::memory_order_acquire))
    {
        std::lock_guard init(m_initMutex);
        // A thread that waited for the mutex looks again, as another may have finished meanwhile.
        // Relaxed is enough because the mutex already gives the ordering.
        if (!m_initialised.load(std::memory_order_relaxed))
        {
            // Taken after m_initMutex and kept until the flag is set, so the engine that was
            // initialised stays the current one.
            const auto current = m_manager.LockModule(kModuleConfigEngine);
            InitConfengIfNeeded();
            // An exception from the initialisation skips this line, which is what leaves the next
            // caller free to retry.
            m_initialised.store(true, std::memory_order_release);
        }
    }
    return m_manager.GetModule(kModuleConfigEngine);
}

// Sends the words in order and pads them with zeros to seven: a single block pointer goes out
// followed by six zeros, and more than seven words do not compile. Pointers travel as plain words,
// so whatever they point to must outlive the call.
template <typename... Words>
std::uint32_t CConfigEngineBinding::Call(std::uint32_t command, Words... words)
{
    const auto handle = GetConfigEngineHandle();
    if (!handle || handle->entry == nullptr)
    {
        return kStatusModuleMissing;
    }
    std::array<NativeWord, 7> arguments{ToNativeWord(words)...};
    return handle->entry(command, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                         arguments[5], arguments[6]);
}

std::string CConfigEngineBinding::CallForText(const char* operation, std::uint32_t command, NativeWord a1,
                                              NativeWord a2, NativeWord a3)
{
    // Passed as the fourth word. Its destructor gives back long text on the throwing path as well
    // as after the copy.
    ModuleText answer;
    const auto status = Call(command, a1, a2, a3, &answer);
    if (status != 0)
    {
        throw Failure(operation, status);
    }
    return answer.Copy();
}

void CConfigEngineBinding::InitConfengIfNeeded()
{
    ConfigEngineInitBlock block;
    block.directory = m_setup.directory.c_str();
    block.productTag = m_setup.productTag.c_str();
    // Version 12.3 becomes 12 * 65536 + 3 = 786435. A minor version above 65535 would spill into
    // the major part.
    block.productVersion = (m_setup.majorVersion << 16) | m_setup.minorVersion;
    // Asks the manager and not GetConfigEngineHandle, which runs this method with m_initMutex held
    // and would lock it a second time.
    const auto handle = m_manager.GetModule(kModuleConfigEngine);
    const auto status = handle && handle->entry != nullptr
                            ? handle->entry(kConfengInit, ToNativeWord(&block), 0, 0, 0, 0, 0, 0)
                            : kStatusModuleMissing;
    if (status != 0)
    {
        throw std::runtime_error("InitConfengIfNeeded: Confeng2InitConfigEngine failed with " +
                                 std::to_string(status));
    }
}

void CConfigEngineBinding::RegisterCECallback(const std::string& name, EntryFunction callback, void* context)
{
    CallbackRegistrationBlock block{1, name.c_str(), context, callback};
    if (const auto status = Call(kConfengRegisterCallback, &block, 0); status != 0)
    {
        throw Failure("RegisterCECallback", status);
    }
}

void CConfigEngineBinding::UnregisterCECallback(const std::string& name, EntryFunction callback,
                                                void* context) noexcept
{
    // The engine need not be initialised to forget a registration.
    const auto handle = m_manager.GetModule(kModuleConfigEngine);
    // Goes round Call, which could start an initialisation and throw out of a noexcept method. The
    // engine's status is dropped.
    if (handle && handle->entry != nullptr)
    {
        CallbackRegistrationBlock block{1, name.c_str(), context, callback};
        handle->entry(kConfengUnregisterCallback, ToNativeWord(&block), 0, 0, 0, 0, 0, 0);
    }
}

void CConfigEngineBinding::ApplyPolicy(const std::string& policy)
{
    if (const auto status = Call(kConfengApplyPolicy, policy.c_str(),
                                 static_cast<std::uint32_t>(policy.size()), kModePolicy, 0);
        status != 0)
    {
        throw Failure("ApplyPolicy", status);
    }
}

void CConfigEngineBinding::ApplyPolicyAsConfiguration(const std::string& policy)
{
    if (const auto status = Call(kConfengApplyPolicy, policy.c_str(),
                                 static_cast<std::uint32_t>(policy.size()), kModeConfiguration, 0);
        status != 0)
    {
        throw Failure("ApplyPolicyAsConfiguration", status);
    }
}

void CConfigEngineBinding::ConfigEngineRpcCall(ConfigEngineRequestBlock& block)
{
    if (const auto status = Call(kConfengRpcCall, &block); status != 0)
    {
        throw Failure("ConfigEngineRpcCall", status);
    }
}

std::string CConfigEngineBinding::LoadResourceData(std::uint32_t kind, std::uint32_t number)
{
    // The load and the release below use this one handle, so both reach the same module even if
    // the manager's current one changes in between.
    const auto handle = GetConfigEngineHandle();
    if (!handle || handle->entry == nullptr)
    {
        throw Failure("LoadResourceData", kStatusModuleMissing);
    }
    const char* data = nullptr;
    std::uint32_t length = 0;
    const auto status = handle->entry(kConfengLoadResource, kind, number, ToNativeWord(&data),
                                      ToNativeWord(&length), 0, 0, 0);
    if (status != 0)
    {
        throw Failure("LoadResourceData", status);
    }
    // No data with length 0 counts as an empty resource; no data with a length is a broken answer.
    if (data == nullptr && length != 0)
    {
        throw std::logic_error("LoadResourceData: the engine gave a length without data");
    }
    // Copied before the release command, after which the engine's pointer must not be read. The
    // explicit length keeps zero bytes inside the data.
    std::string bytes = data == nullptr ? std::string() : std::string(data, length);
    if (handle->entry != nullptr)
    {
        handle->entry(kConfengReleaseResource, ToNativeWord(data), 0, 0, 0, 0, 0, 0);
    }
    return bytes;
}

std::string CConfigEngineBinding::ExportConfiguration(const std::string& path, std::uint32_t flag)
{
    if (path.empty())
    {
        throw std::runtime_error("CModuleManager::ExportConfiguration: wrong path");
    }
    return CallForText("ExportConfiguration", kConfengExport, 0, ToNativeWord(path.c_str()), flag);
}

std::string CConfigEngineBinding::iOSApplyPolicyConvert(const std::string& first, const std::string& second)
{
    // CallForText would lose the engine's explanation on failure, so the record is kept here. It
    // goes as the third word, not the fourth.
    ModuleText answer;
    const auto status = Call(kConfengPolicyConvert, first.c_str(), second.c_str(), &answer);
    if (status != 0)
    {
        throw std::runtime_error("iOSApplyPolicyConvert: failed with " + std::to_string(status) + ". " +
                                 answer.Copy());
    }
    return answer.Copy();
}

std::string CConfigEngineBinding::iOSApplyPolicyMerge(const std::string& first, const std::string& second,
                                                      const std::string& third)
{
    // The engine takes the third text before the second.
    return CallForText("iOSApplyPolicyMerge", kConfengPolicyMerge, ToNativeWord(first.c_str()),
                       ToNativeWord(third.c_str()), ToNativeWord(second.c_str()));
}

std::string CConfigEngineBinding::ApplePolicyFill(const std::string& first, const std::string& second,
                                                  const std::string& third)
{
    // Keeps the caller's order of texts, unlike iOSApplyPolicyMerge.
    return CallForText("ApplePolicyFill", kConfengPolicyFill, ToNativeWord(first.c_str()),
                       ToNativeWord(second.c_str()), ToNativeWord(third.c_str()));
}

void CConfigEngineBinding::SetConfengGlobalProductCodes(const std::set<std::uint32_t>& codes)
{
    const auto current = m_manager.GetModule(kModuleConfigEngine);
    if (!current)
    {
        throw std::runtime_error("SetConfengGlobalProductCodes is not supported. Confeng is not loaded.");
    }
    std::lock_guard lock(ProductCodesMutex());
    std::string text;
    // The set is sorted and free of duplicates, so equal lists always give equal text: 7 and 3
    // become "3,7".
    for (const auto code : codes)
    {
        text += (text.empty() ? "" : ",") + std::to_string(code);
    }
    if (text == GetGlobalProductCodeText())
    {
        return;
    }
    // Must precede the load, since the new instance picks the text up while starting.
    SetGlobalProductCodeText(text);
    // Remembered from the old handle, to tell after the reload whether the build changed.
    const auto build = current->build;
    // A new instance reads the codes when it starts.
    const auto status = m_manager.Load(kModuleConfigEngine, true);
    if (status != 0)
    {
        throw std::runtime_error("SetConfengGlobalProductCodes: Module load/reload failed with " +
                                 std::to_string(status));
    }
    const auto reloaded = m_manager.GetModule(kModuleConfigEngine);
    if (reloaded && reloaded->build != build && reloaded->entry != nullptr)
    {
        const std::array<std::uint32_t, 5> notice{16, 16 + 4, 16, 1, kModuleConfigEngine};
        reloaded->entry(kUpdateFinished, reloaded->instance, ToNativeWord(notice.data()), 0, 0, 0, 0, 0);
    }
}

std::size_t CConfigEngineBinding::CloseInactiveTransactions(CConfigEngineTransactions& transactions)
{
    const auto current = m_manager.LockModule(kModuleConfigEngine);
    return transactions.CloseInactiveTransactions(
        transactions.GetOptions().inactivityLimit,
        [this](const std::string& request)
        {
            // Uses the entry directly: Call might begin an initialisation, which takes m_initMutex
            // before LockModule, while here LockModule is already held.
            const auto handle = m_manager.GetModule(kModuleConfigEngine);
            if (!handle || handle->entry == nullptr)
            {
                return;
            }
            // Gives the engine a place for its answer, which is not read; the destructor returns
            // any long text.
            ModuleText answer;
            ConfigEngineRequestBlock block;
            block.request = request.c_str();
            block.kind = 1;
            block.answer = &answer;
            handle->entry(kConfengRpcCall, ToNativeWord(&block), 0, 0, 0, 0, 0, 0);
        });
}

void RegisterTransactionNoticeService(std::weak_ptr<CModuleManager> manager)
{
    SetKernelHostService(
        kTransactionNoticeService, 2,
        [manager = std::move(manager)](const HostServiceArguments& arguments) -> std::uint32_t
        {
            const auto notice = arguments[0];
            const auto decision = arguments[1];
            // Both words are checked before being used as pointers, and nothing is written to the
            // decision when either is missing.
            if (notice == 0 || decision == 0)
            {
                return 7010;
            }
            auto* out = reinterpret_cast<std::uint32_t*>(decision);
            const auto live = manager.lock();
            if (!live)
            {
                *out = 0;
                return 0;
            }
            // The locked pointer keeps the manager alive until this check has returned.
            live->Transactions().CheckTransactionOperation(
                *reinterpret_cast<const TransactionNotice*>(notice), *out);
            return 0;
        });
}

}  // namespace Brix::Kernel::ModuleHost
