#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/interfaces/Logger.h"
#include "kernel/modhost/ConfigEngineTransactions.h"
#include "kernel/modhost/ModuleFile.h"
#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost
{

/// One loaded instance of a native module: its entry function and the
/// instance value the loader gave it.
struct ModuleHandle
{
    EntryFunction entry = nullptr;
    NativeWord instance = 0;
    /// The verified image the instance runs from (none for a module set
    /// directly); `instance` points to it.
    std::shared_ptr<const ModuleImage> image;
    std::uint32_t build = 0;
};

/// What a module reports about itself.
struct ModuleInfo
{
    std::string version;
    std::string moduleType;
    std::uint32_t versionNumber = 0;
    std::uint32_t build = 0;
    std::uint32_t date = 0;
    std::uint32_t time = 0;
};

using ModuleHandlePtr = std::shared_ptr<const ModuleHandle>;

class CConfigEngineBinding;

/// A handle of a module that runs in the process without a file.
inline ModuleHandlePtr MakeModuleHandle(EntryFunction entry)
{
    auto handle = std::make_shared<ModuleHandle>();
    handle->entry = entry;
    return handle;
}

/// Owns the current instance of every updatable native module, one slot per
/// module number, and calls into them. Calls take a shared copy of the
/// slot's handle under the slot's mutex and run the module outside it, so a
/// reload that replaces the instance during a call does not disturb it.
class CModuleManager
{
public:
    /// The managed modules in the order of every walk over them.
    static constexpr std::array<std::uint32_t, 4> kManagedModules{kModuleTranslator, kModuleTls,
                                                                  kModulePushBackend, kModuleConfigEngine};
    /// A reload that found the module up to date.
    static constexpr std::uint32_t kModuleUpToDate = 3104;

    CModuleManager();
    /// Loads the loader ("zq000_64.dat" of `directory`) and every managed
    /// module (in "<number>/" below it), each checked against `trust`, and
    /// starts the configuration engine's transaction closer when
    /// `transactions` asks for it.
    /// Throws "ModuleManager: Unable to load Loader." or
    /// "ModuleManager: Unable to load module <id>. Reason: <status>".
    CModuleManager(std::string directory, ModuleTrust trust,
                   std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger,
                   ConfigEngineSetup configEngine = {}, CConfigEngineTransactions::Options transactions = {});
    /// Stops the transaction closer before the modules go.
    ~CModuleManager();
    CModuleManager(const CModuleManager&) = delete;
    CModuleManager& operator=(const CModuleManager&) = delete;

    /// The calls into the configuration engine.
    CConfigEngineBinding& ConfigEngine() const { return *m_configEngine; }
    /// The configuration engine's open transactions and their checks.
    CConfigEngineTransactions& Transactions() const { return *m_transactions; }

    /// Reloads the managed modules whose build on disk changed (all with
    /// `force`) and then sends every module the update-finished notice with
    /// the reloaded numbers. Returns the reloaded numbers.
    std::set<std::uint32_t> LoadModules(bool initial, bool force);
    /// Loads one managed module: 0, 3104 when it is up to date, or the
    /// file's or the module's failure.
    std::uint32_t Load(std::uint32_t number, bool force);

    /// Makes `handle` the current instance of module `number` (an empty
    /// handle unloads it).
    void SetModule(std::uint32_t number, ModuleHandlePtr handle);
    ModuleHandlePtr GetModule(std::uint32_t number) const;
    /// Holds module `number` current for a sequence of calls: no reload
    /// replaces or removes it while the lock is held.
    std::shared_lock<std::shared_mutex> LockModule(std::uint32_t number) const;

    /// Calls the module's entry function; 7015 without module or entry.
    std::uint32_t Call(std::uint32_t number, std::uint32_t command, NativeWord a1 = 0, NativeWord a2 = 0,
                       NativeWord a3 = 0, NativeWord a4 = 0, NativeWord a5 = 0, NativeWord a6 = 0,
                       NativeWord a7 = 0) const;

    /// The module's own report (command 3022). Throws std::runtime_error for
    /// a module that is not loaded, a failed call or a missing version text.
    ModuleInfo GetModuleInfo(std::uint32_t number) const;

    /// (number, version text): the loader (1) first, then the managed
    /// modules in number order; a module that cannot answer is left out.
    std::vector<std::pair<std::uint32_t, std::string>> GetModuleVersions() const;

    /// Translator parameter query: false for values above 32 bits, a missing
    /// translator or a non-zero status; otherwise `value` takes the answer.
    bool TranslatorQuery(std::uint32_t parameter, std::uint64_t& value) const;
    /// Query of parameter 7: true only when it succeeded and the answer
    /// differs from `value`, which then takes it.
    bool TranslatorQueryChanged(std::uint64_t& value) const;
    /// The translator's languages. Throws std::runtime_error on failure.
    std::set<std::uint16_t> GetSupportedLangs() const;
    /// Appends every resource identifier of the translator and then
    /// 0xFFFFFFFF. Throws std::runtime_error on failure.
    void GetAllResourceIDs(std::vector<std::uint64_t>& ids) const;

    /// The push backend's calls: the backend's status, 7015 when it is not
    /// loaded.
    std::uint32_t PnsRegisterClient(NativeWord a1, NativeWord a2, NativeWord a3, NativeWord a4) const;
    std::uint32_t PnsSubscribe(NativeWord& handle, NativeWord a1, NativeWord a2, NativeWord a3) const;
    std::uint32_t PnsUnsubscribe(std::uint32_t subscription) const;
    std::uint32_t PnsCreateTopic(NativeWord& name, NativeWord& empty, NativeWord output) const;
    std::uint32_t PnsDeleteTopic(NativeWord& name) const;
    std::uint32_t PnsPublish(NativeWord& name, NativeWord message) const;
    std::uint32_t PnsConfig(NativeWord block) const;

private:
    std::uint32_t MakeHandle(const std::string& directory, std::uint32_t number,
                             ModuleHandlePtr& handle) const;
    void Log(const std::string& text, int level) const;
    std::shared_mutex& ReplaceLock(std::uint32_t number) const;

    std::string m_directory;
    ModuleTrust m_trust;
    std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> m_logger;
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, ModuleHandlePtr> m_modules;
    /// Held for writing while a module's handle is exchanged; made on first
    /// use and kept for the manager's life.
    mutable std::map<std::uint32_t, std::unique_ptr<std::shared_mutex>> m_replaceLocks;
    std::unique_ptr<CConfigEngineBinding> m_configEngine;
    std::unique_ptr<CConfigEngineTransactions> m_transactions;
};

}  // namespace Brix::Kernel::ModuleHost
