#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "kernel/modhost/ConfigEngineBlocks.h"
#include "kernel/modhost/ConfigEngineTransactions.h"
#include "kernel/modhost/ModuleManager.h"

namespace Brix::Kernel::ModuleHost
{

/// The module manager's calls into the configuration engine (module 40).
/// Every call first makes sure the engine was initialised once, then calls
/// it on a shared copy of its current handle without any lock held, and
/// turns a non-zero status into std::runtime_error "<operation>: failed
/// with <status>" (7015 when the engine is not loaded). Safe on any thread;
/// only the first initialisation is serialised.
class CConfigEngineBinding
{
public:
    CConfigEngineBinding(CModuleManager& manager, ConfigEngineSetup setup);

    /// The engine's current handle (possibly empty), after its one-time
    /// initialisation; an initialisation error reaches the caller and the
    /// next call tries again.
    ModuleHandlePtr GetConfigEngineHandle();

    void RegisterCECallback(const std::string& name, EntryFunction callback, void* context);
    /// Calls the engine only when it is loaded; never throws.
    void UnregisterCECallback(const std::string& name, EntryFunction callback, void* context) noexcept;
    void ApplyPolicy(const std::string& policy);
    void ApplyPolicyAsConfiguration(const std::string& policy);
    /// Leaves the engine's answer in the block's text record.
    void ConfigEngineRpcCall(ConfigEngineRequestBlock& block);
    /// The bytes of one engine resource; the engine's memory is released
    /// after the copy.
    std::string LoadResourceData(std::uint32_t kind, std::uint32_t number);
    /// Throws "CModuleManager::ExportConfiguration: wrong path" for an empty
    /// path before the engine is asked.
    std::string ExportConfiguration(const std::string& path, std::uint32_t flag);
    /// A failure carries the engine's explanation after ". ".
    std::string iOSApplyPolicyConvert(const std::string& first, const std::string& second);
    std::string iOSApplyPolicyMerge(const std::string& first, const std::string& second,
                                    const std::string& third);
    std::string ApplePolicyFill(const std::string& first, const std::string& second,
                                const std::string& third);

    /// Initialises the engine (command 21500); the caller holds the engine
    /// current (LockModule). Throws "InitConfengIfNeeded: Confeng2InitConfigEngine
    /// failed with <status>".
    void InitConfengIfNeeded();
    /// Gives the engine a new global product-code list: a reload with force
    /// when the list's text changed, and the update notice for module 40
    /// when that brought another build. Throws when the engine is not
    /// loaded or the reload fails.
    void SetConfengGlobalProductCodes(const std::set<std::uint32_t>& codes);

    /// One pass of the transaction closer: holding the engine current, asks
    /// the engine to close every transaction idle for longer than the
    /// inactivity limit and forgets them. Returns how many it closed.
    std::size_t CloseInactiveTransactions(CConfigEngineTransactions& transactions);

private:
    template <typename... Words>
    std::uint32_t Call(std::uint32_t command, Words... words);
    std::string CallForText(const char* operation, std::uint32_t command, NativeWord a1, NativeWord a2,
                            NativeWord a3);

    CModuleManager& m_manager;
    ConfigEngineSetup m_setup;
    std::atomic<bool> m_initialised{false};
    std::mutex m_initMutex;
};

/// Serves host service 2701 (the engine's transaction notice: notice,
/// out decision) through the transactions of `manager`; missing arguments
/// answer 7010, a manager that is gone allows the step.
void RegisterTransactionNoticeService(std::weak_ptr<CModuleManager> manager);

}  // namespace Brix::Kernel::ModuleHost
