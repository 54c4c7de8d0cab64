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
#include "kernel/modhost/Signals.h"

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

/// What the loader reports about itself.
struct LoaderInfo
{
    std::string version;
    std::uint32_t build = 0;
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

/// A fresh loader instance and its entry function; both empty when the
/// loader cannot be had.
using LoaderInstance = std::pair<ModuleHandlePtr, EntryFunction>;

/// Owns the current instance of every updatable native module, one slot per
/// module number, and calls into them. Each slot has its own mutex, held
/// only to copy or exchange the current handle, and its own reader/writer
/// lock, held for writing while the handle is replaced or removed. Calls
/// take a shared copy of the handle and run the module outside both locks,
/// so a reload that replaces the instance during a call does not disturb it.
class CModuleManager
{
public:
    /// The managed modules in the order of every walk over them.
    static constexpr std::array<std::uint32_t, 4> kManagedModules{kModuleTranslator, kModuleTls,
                                                                  kModulePushBackend, kModuleConfigEngine};
    /// A reload that found the module up to date.
    static constexpr std::uint32_t kModuleUpToDate = 3104;

    CModuleManager();
    /// Only one manager over a modules directory may exist at a time: a
    /// second throws "Multiple instances of ModuleManager are not
    /// supported.". Loads the loader ("zq000_64.dat" of `directory`) and every managed
    /// module (in "<number>/" below it), each checked against `trust`, and
    /// starts the configuration engine's transaction closer when
    /// `transactions` asks for it.
    /// Throws "ModuleManager: Unable to load Loader." or
    /// "ModuleManager: Unable to load module <id>. Reason: <status>".
    CModuleManager(std::string directory, ModuleTrust trust,
                   std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger,
                   ConfigEngineSetup configEngine = {}, CConfigEngineTransactions::Options transactions = {});

    /// Stops the transaction closer, sends the push backend its shut-down
    /// command and unloads every module.
    ~CModuleManager();
    CModuleManager(const CModuleManager&) = delete;
    CModuleManager& operator=(const CModuleManager&) = delete;

    /// The calls into the configuration engine.
    CConfigEngineBinding& ConfigEngine() const { return *m_configEngine; }
    /// The configuration engine's open transactions and their checks.
    CConfigEngineTransactions& Transactions() const { return *m_transactions; }

    /// Loads (initial) or reloads the managed modules whose build on disk
    /// changed (all with `force`). On a reload, subscribers of the TLS
    /// module are told at once when it was replaced, and afterwards every
    /// module gets the update-finished notice with the reloaded numbers.
    /// Returns the reloaded numbers.
    std::set<std::uint32_t> LoadModules(bool initial, bool force);
    /// LoadModules(false, force).
    std::set<std::uint32_t> ReloadModules(bool force);
    /// Loads one managed module: 0, 3104 when it is up to date, or the
    /// file's or the module's failure.
    std::uint32_t Load(std::uint32_t number, bool force);

    /// Makes `handle` the current instance of module `number` (an empty
    /// handle unloads it).
    void SetModule(std::uint32_t number, ModuleHandlePtr handle);
    ModuleHandlePtr GetModule(std::uint32_t number) const;
    /// Throws std::runtime_error "ModuleManager: Module #<number> not is
    /// managed." for a number outside the managed modules.
    static void CheckManaged(std::uint32_t number);
    /// Holds module `number` current for a sequence of calls: no reload
    /// replaces or removes it while the lock is held.
    std::shared_lock<std::shared_mutex> LockModule(std::uint32_t number) const;
    /// GetModule(46).
    ModuleHandlePtr GetTlsModuleHandle() const { return GetModule(kModuleTls); }

    /// `function` runs on the reloading thread each time a reload replaced
    /// the TLS module, before the update notices go out.
    Products::Common::Signals::Connection ConnectTlsModuleReloaded(std::function<void()> function);

    /// A fresh, verified loader instance read from the modules directory;
    /// an empty pair for a manager without a directory or a loader file
    /// that does not load. CloseLoader releases it.
    LoaderInstance OpenLoader() const;
    void CloseLoader(ModuleHandlePtr& loader) const;

    /// (number, text) of where each loaded file lies, for diagnostics: the
    /// loader (1, empty when none can be had) first, then every managed
    /// module whose load record is usable.
    std::vector<std::pair<std::uint64_t, std::string>> GetModuleLoadRecords() const;

    /// Calls the module's entry function; 7015 without module or entry.
    std::uint32_t Call(std::uint32_t number, std::uint32_t command, NativeWord a1 = 0, NativeWord a2 = 0,
                       NativeWord a3 = 0, NativeWord a4 = 0, NativeWord a5 = 0, NativeWord a6 = 0,
                       NativeWord a7 = 0) const;

    /// The module's own report (command 3022). Throws std::runtime_error for
    /// a module that is not loaded, a failed call or a missing version text.
    ModuleInfo GetModuleInfo(std::uint32_t number) const;

    /// The version of a fresh loader instance (for a manager without a
    /// modules directory, of the loader set directly). Throws
    /// std::runtime_error when it reports no version text.
    LoaderInfo GetLoaderInfo() const;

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
    /// One module's current instance and its locks.
    struct Slot
    {
        mutable std::mutex mutex;
        mutable std::shared_mutex replaceLock;
        ModuleHandlePtr current;
    };

    Slot& SlotFor(std::uint32_t number) const;
    std::uint32_t MakeHandle(const std::string& directory, std::uint32_t number,
                             ModuleHandlePtr& handle) const;
    void Log(const std::string& text, int level) const;

    std::string m_directory;
    bool m_registered = false;
    ModuleTrust m_trust;
    std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> m_logger;
    /// Guards the slot map; a slot, once made, lives as long as the manager.
    mutable std::mutex m_slotsMutex;
    mutable std::map<std::uint32_t, std::unique_ptr<Slot>> m_slots;
    Products::Common::Signals::Signal m_tlsReloaded = Products::Common::Signals::MakeSignal();
    std::unique_ptr<CConfigEngineBinding> m_configEngine;
    std::unique_ptr<CConfigEngineTransactions> m_transactions;
};

}  // namespace Brix::Kernel::ModuleHost
