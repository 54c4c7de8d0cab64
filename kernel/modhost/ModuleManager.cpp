/*
 * Keeps the running instances of the native modules and routes calls to them. Instances are built
 * by MakeHandle from checked files; LoadModules walks the managed numbers, and Load exchanges an
 * instance in its slot after the new one has accepted the take-over. Callers go through Call or a
 * wrapper over it, which copies the slot's handle, so an instance lives until its last user drops
 * it. Two locks per slot separate short handle copies from whole replacements, and a process-wide
 * flag admits one directory-based manager at a time. The transaction closer starts after the first
 * load and stops before the modules are removed.
 */
#include "kernel/modhost/ModuleManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "kernel/modhost/ConfigEngineBinding.h"
#include "kernel/modhost/standin/StandInModules.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr std::uint32_t kTranslatorGetSupportedLangs = 18009;
constexpr std::uint32_t kTranslatorQuery = 18014;
constexpr std::uint32_t kTranslatorGetAllStrIds = 18018;
// A status, not a command: the answer GetSupportedLangs requires from its size query.
constexpr std::uint32_t kTranslatorMoreData = 18002;
// A parameter number for kTranslatorQuery, not a command of its own.
constexpr std::uint32_t kTranslatorChangedParameter = 7;

constexpr std::uint32_t kPnsRegisterClient = 20004;
constexpr std::uint32_t kPnsSubscribe = 20005;
constexpr std::uint32_t kPnsUnsubscribe = 20006;
constexpr std::uint32_t kPnsCreateTopic = 20007;
constexpr std::uint32_t kPnsDeleteTopic = 20008;
constexpr std::uint32_t kPnsPublish = 20009;
constexpr std::uint32_t kPnsConfig = 20010;

/// The reply of the translator's identifier listing.
struct ResourceIdReply
{
    // The translator receives the address of this struct, so the order and width of the fields are
    // part of the call's contract. GetAllResourceIDs returns this array through the reply's own
    // allocator.
    std::uint32_t* ids = nullptr;
    std::uint64_t count = 0;
    std::uint64_t reserved = 0;
    const AllocatorTable* allocator = HostAllocatorTable();
};

constexpr std::uint32_t kModuleInformation = 3022;

NativeWord Word(const void* pointer)
{
    // The word carries only the address and keeps nothing alive: the object behind it must outlast
    // the entry call it is passed to.
    return reinterpret_cast<NativeWord>(pointer);
}

constexpr std::uint32_t kStillCurrent = 60006;
constexpr std::uint32_t kTakeOver = 60001;
constexpr std::uint32_t kUpdateFinished = 60008;
constexpr std::uint32_t kShutDown = 60009;
constexpr std::uint32_t kLoadRecord = 3038;
constexpr std::size_t kLoadRecordSize = 104;
// Byte positions within the 104-byte record: the used length takes bytes 20 to 23, and the text
// can take bytes 44 to 103, at most 60 characters.
constexpr std::size_t kLoadRecordUsedOffset = 20;
constexpr std::size_t kLoadRecordTextOffset = 44;
constexpr std::uint32_t kUnexpected = 5000;
constexpr std::uint32_t kUnknownModule = 6004;
constexpr int kLevelTrace = 0;
constexpr int kLevelError = 4;

const char* IdentifierText(std::uint32_t number)
{
    // The texts appear in log lines and exception messages only. A number without its own case
    // falls through to the loader's text.
    switch (number)
    {
        case kModuleTranslator:
            return "MODULE_ID_TRANSLATOR";
        case kModulePushBackend:
            return "MODULE_ID_HALCYRA";
        case kModuleConfigEngine:
            return "MODULE_ID_CONFENG2_BRIX";
        case kModuleTls:
            return "MODULE_ID_SSL";
        default:
            return "MODULE_ID_LOADER";
    }
}

/// The update-finished notice: a 16-byte header (header size, total length,
/// offset of the numbers, count) and the reloaded numbers.
std::vector<std::uint32_t> UpdateFinishedParameters(const std::set<std::uint32_t>& numbers)
{
    const auto count = static_cast<std::uint32_t>(numbers.size());
    // Four header words make 16 bytes and each number adds 4. Two reloaded numbers give 16, 24,
    // 16, 2 and then the numbers in ascending order, as the set yields them.
    std::vector<std::uint32_t> words{16, 16 + 4 * count, 16, count};
    words.insert(words.end(), numbers.begin(), numbers.end());
    return words;
}

/// Whether a manager over a modules directory exists in the process.
std::atomic<bool>& LoaderRegistered()
{
    // One flag for the whole process, made on first use; atomic because managers may be
    // constructed on different threads.
    static std::atomic<bool> registered{false};
    return registered;
}

}  // namespace

// Has no directory and leaves the process-wide flag alone, so it can exist beside a
// directory-based manager. Its modules come in through SetModule, and OpenLoader returns an empty
// pair.
CModuleManager::CModuleManager()
    : m_configEngine(std::make_unique<CConfigEngineBinding>(*this, ConfigEngineSetup{})),
      m_transactions(
          std::make_unique<CConfigEngineTransactions>(CConfigEngineTransactions::Options{}, nullptr))
{
}

// The transactions take the member m_logger, not the parameter, which has already been moved from.
// This works because m_logger is declared before m_transactions; members are initialized in
// declaration order.
CModuleManager::CModuleManager(std::string directory, ModuleTrust trust,
                               std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger,
                               ConfigEngineSetup configEngine,
                               CConfigEngineTransactions::Options transactions)
    : m_directory(std::move(directory)),
      m_trust(std::move(trust)),
      m_logger(std::move(logger)),
      m_configEngine(std::make_unique<CConfigEngineBinding>(*this, std::move(configEngine))),
      m_transactions(std::make_unique<CConfigEngineTransactions>(std::move(transactions), m_logger))
{
    // One manager reads the modules directory at a time; a second one would
    // load and replace the same instances behind the first one's back.
    if (LoaderRegistered().exchange(true))
    {
        // The exchange tested and set the flag in one step, so of two racing constructors only one
        // gets past it. The flag belongs to the other manager and must stay set here.
        throw std::runtime_error("Multiple instances of ModuleManager are not supported.");
    }
    m_registered = true;
    try
    {
        LoadModules(true, false);
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor threw, so the flag has to be
        // released here, or no later manager could be made in this process.
        LoaderRegistered() = false;
        throw;
    }
    if (m_transactions->GetOptions().closer)
    {
        // Started last, so that the callback finds the modules loaded. It captures this, which is
        // why the destructor stops the closer before anything else.
        m_transactions->StartCloser([this]
                                    { return m_configEngine->CloseInactiveTransactions(*m_transactions); });
    }
}

CModuleManager::~CModuleManager()
{
    // The closer calls into the configuration engine: it stops before the
    // modules go.
    m_transactions->StopCloser();
    for (auto number : kManagedModules)
    {
        if (number == kModulePushBackend)
        {
            if (auto handle = GetModule(number); handle && handle->entry != nullptr)
            {
                // The shut-down command goes out while the slot still holds the backend. The local
                // handle keeps the instance alive for the call.
                handle->entry(kShutDown, handle->instance, 0, 0, 0, 0, 0, 0);
            }
        }
        // SetModule needs the slot's write lock, so this waits for anyone still holding
        // LockModule. A caller with its own copy of the handle can keep the instance alive beyond
        // this point.
        SetModule(number, nullptr);
    }
    if (m_registered)
    {
        // Cleared only after the managed slots are empty, so a successor cannot start loading
        // while this manager still holds them.
        LoaderRegistered() = false;
    }
}

std::set<std::uint32_t> CModuleManager::ReloadModules(bool force)
{
    return LoadModules(false, force);
}

Products::Common::Signals::Connection CModuleManager::ConnectTlsModuleReloaded(std::function<void()> function)
{
    return Products::Common::Signals::Connect(m_tlsReloaded, std::move(function));
}

LoaderInstance CModuleManager::OpenLoader() const
{
    if (m_directory.empty())
    {
        return {};
    }
    ModuleHandlePtr loader;
    if (MakeHandle(m_directory, kModuleLoader, loader) != 0)
    {
        // Every failure ends in the same empty pair; the status from MakeHandle is not passed on.
        return {};
    }
    // Read before the move below: the braces are evaluated left to right, so loader would already
    // be empty when its entry was needed.
    const auto entry = loader->entry;
    return {std::move(loader), entry};
}

void CModuleManager::CloseLoader(ModuleHandlePtr& loader) const
{
    loader.reset();
}

std::vector<std::pair<std::uint64_t, std::string>> CModuleManager::GetModuleLoadRecords() const
{
    // A record is usable when the module says it filled more than 103
    // bytes; its text starts at offset 44 and ends within the record.
    auto readRecord = [](const ModuleHandlePtr& handle, std::string& text)
    {
        if (!handle || handle->entry == nullptr)
        {
            return false;
        }
        std::array<char, kLoadRecordSize> record{};
        if (handle->entry(kLoadRecord, handle->instance, Word(record.data()), kLoadRecordSize, 0, 0, 0, 0) !=
            0)
        {
            return false;
        }
        std::uint32_t used = 0;
        std::memcpy(&used, record.data() + kLoadRecordUsedOffset, sizeof(used));
        if (used <= kLoadRecordSize - 1)
        {
            return false;
        }
        const char* start = record.data() + kLoadRecordTextOffset;
        // The bounded length covers a text without a terminating zero: it then ends after 104 - 44
        // = 60 characters instead of running past the record.
        text.assign(start, strnlen(start, kLoadRecordSize - kLoadRecordTextOffset));
        return true;
    };
    std::vector<std::pair<std::uint64_t, std::string>> records;
    auto [loader, entry] = OpenLoader();
    std::string loaderText;
    // The result is ignored on purpose of the list's shape: the loader's row is added even with an
    // empty text, while a managed module without a usable record gets no row.
    readRecord(loader, loaderText);
    records.emplace_back(kModuleLoader, loaderText);
    CloseLoader(loader);
    for (auto number : kManagedModules)
    {
        std::string text;
        if (readRecord(GetModule(number), text))
        {
            records.emplace_back(number, std::move(text));
        }
    }
    return records;
}

void CModuleManager::Log(const std::string& text, int level) const
{
    if (m_logger)
    {
        m_logger->Write(text, level, "ModuleManager");
    }
}

// Reads and checks the file, then picks the entry function by the name inside the image. Returns
// 0, the file's status, or 6004 for a name without an entry. The output handle is assigned only on
// success, so a failure leaves the caller's pointer as it was.
std::uint32_t CModuleManager::MakeHandle(const std::string& directory, std::uint32_t number,
                                         ModuleHandlePtr& handle) const
{
    auto image = std::make_shared<ModuleImage>();
    if (const auto status = LoadModuleFile(directory, m_trust, *image); status != kModuleFileOk)
    {
        return status;
    }
    const auto entry = StandIn::EntryForModule(image->name);
    if (entry == nullptr)
    {
        return kUnknownModule;
    }
    auto made = std::make_shared<ModuleHandle>();
    made->entry = entry;
    made->build = image->build;
    // Taken before the image pointer is moved into the handle on the next line; afterwards
    // image.get() would be null. The handle shares ownership of the image, so this address stays
    // valid as long as the handle lives.
    made->instance = reinterpret_cast<NativeWord>(image.get());
    made->image = std::move(image);
    static_cast<void>(number);
    handle = std::move(made);
    return 0;
}

// The two modes differ in how they fail. The initial load throws at the first module that does not
// load; a reload logs the failure, leaves that module's slot alone and goes on with the next one.
// An unreadable loader throws in both modes, before any managed module is touched.
std::set<std::uint32_t> CModuleManager::LoadModules(bool initial, bool force)
{
    ModuleHandlePtr loader;
    if (MakeHandle(m_directory, kModuleLoader, loader) != 0)
    {
        throw std::runtime_error("ModuleManager: Unable to load Loader.");
    }
    SetModule(kModuleLoader, loader);

    std::set<std::uint32_t> reloaded;
    for (auto number : kManagedModules)
    {
        const auto status = Load(number, force);
        if (status == 0)
        {
            reloaded.insert(number);
            if (!initial)
            {
                Log(std::string("Module ") + IdentifierText(number) + " reloaded.", kLevelTrace);
                if (number == kModuleTls)
                {
                    // Runs inside the walk: the translator and the TLS module have been handled by
                    // now, but the push backend and the configuration engine have not, so
                    // subscribers may still meet the old instances of those two.
                    Products::Common::Signals::Emit(m_tlsReloaded);
                }
            }
        }
        else if (status != kModuleUpToDate)
        {
            const auto reason = std::string(IdentifierText(number)) + ". Reason: " + std::to_string(status);
            if (initial)
            {
                throw std::runtime_error("ModuleManager: Unable to load module " + reason);
            }
            Log("An error occurred while reloading module " + reason, kLevelError);
        }
    }
    if (!initial && !reloaded.empty())
    {
        // Must stay alive through the loop below, because the modules receive only its address.
        const auto parameters = UpdateFinishedParameters(reloaded);
        for (auto number : kManagedModules)
        {
            auto handle = GetModule(number);
            if (handle && handle->entry != nullptr)
            {
                // Goes to every loaded managed module, including those that were not replaced, so
                // that they can react to a change in another module.
                handle->entry(kUpdateFinished, handle->instance, Word(parameters.data()), 0, 0, 0, 0, 0);
            }
        }
    }
    return reloaded;
}

// The file is read and checked before any lock is taken, so a slow or failing read holds up no
// caller. With an equal build the running instance is asked whether it is still current; only 0 or
// "not handled" keeps it, and any other answer leads to a replacement despite the equal build.
std::uint32_t CModuleManager::Load(std::uint32_t number, bool force)
{
    ModuleHandlePtr fresh;
    if (const auto status = MakeHandle(m_directory + "/" + std::to_string(number), number, fresh);
        status != 0)
    {
        return status;
    }
    auto current = GetModule(number);
    if (!force && current && current->build == fresh->build && current->entry != nullptr)
    {
        const auto answer = current->entry(kStillCurrent, current->instance, 0, 0, 0, 0, 0, 0);
        if (answer == 0 || answer == kStatusNotHandled)
        {
            return kModuleUpToDate;
        }
    }
    // The new instance takes over under the slot's write lock, so no caller
    // holding the module current sees the exchange.
    auto& slot = SlotFor(number);
    // Declared outside the locked block, so that if this is the last reference, the old instance
    // is released after the write lock is gone.
    ModuleHandlePtr old;
    {
        std::unique_lock replacing(slot.replaceLock);
        {
            std::lock_guard lock(slot.mutex);
            // Read again under the write lock: another thread may have exchanged the instance
            // since it was fetched for the build check, and the take-over must name the one really
            // being replaced.
            old = slot.current;
        }
        // The module's code runs with the write lock held but without slot.mutex, so GetModule and
        // Call still work meanwhile and reach the old instance. The instance word is 0 when the
        // slot was empty.
        const auto takeOver =
            fresh->entry(kTakeOver, fresh->instance, old ? old->instance : 0, 0, 0, 0, 0, 0);
        if (takeOver != 0 && takeOver != kStatusNotHandled)
        {
            // The slot has not been changed, so the old instance stays current and the refused one
            // is dropped on return.
            return kUnexpected;
        }
        std::lock_guard lock(slot.mutex);
        slot.current = std::move(fresh);
    }
    return 0;
}

// Finds or creates the slot; asking for an unknown number therefore leaves an empty slot behind.
// The reference stays valid after m_slotsMutex is released, because slots are held by pointer and
// not erased while the manager lives.
CModuleManager::Slot& CModuleManager::SlotFor(std::uint32_t number) const
{
    std::lock_guard lock(m_slotsMutex);
    auto& slot = m_slots[number];
    if (!slot)
    {
        slot = std::make_unique<Slot>();
    }
    return *slot;
}

void CModuleManager::SetModule(std::uint32_t number, ModuleHandlePtr handle)
{
    auto& slot = SlotFor(number);
    ModuleHandlePtr old;
    {
        // The same order as in Load, replaceLock before mutex. Reversing it in one place could
        // make two replacements of the same module deadlock.
        std::unique_lock replacing(slot.replaceLock);
        std::lock_guard lock(slot.mutex);
        old = std::exchange(slot.current, std::move(handle));
    }
    // The old instance goes when its last user lets go, outside the locks.
}

ModuleHandlePtr CModuleManager::GetModule(std::uint32_t number) const
{
    auto& slot = SlotFor(number);
    std::lock_guard lock(slot.mutex);
    return slot.current;
}

void CModuleManager::CheckManaged(std::uint32_t number)
{
    if (std::find(kManagedModules.begin(), kManagedModules.end(), number) == kManagedModules.end())
    {
        throw std::runtime_error("ModuleManager: Module #" + std::to_string(number) + " not is managed.");
    }
}

// GetModule and Call do not take this lock, so the holder can keep calling the module. Load and
// SetModule for the same number wait until it is released; a thread that holds it must not start
// either one itself. The lock refers to the slot and must not outlive the manager.
std::shared_lock<std::shared_mutex> CModuleManager::LockModule(std::uint32_t number) const
{
    return std::shared_lock(SlotFor(number).replaceLock);
}

std::uint32_t CModuleManager::Call(std::uint32_t number, std::uint32_t command, NativeWord a1, NativeWord a2,
                                   NativeWord a3, NativeWord a4, NativeWord a5, NativeWord a6,
                                   NativeWord a7) const
{
    // This copy keeps the instance alive until the entry function returns, even if a reload
    // empties or refills the slot meanwhile. The instance word is not added to the arguments: a
    // caller whose command needs it has to pass it.
    auto handle = GetModule(number);
    if (!handle || handle->entry == nullptr)
    {
        return kStatusModuleMissing;
    }
    return handle->entry(command, a1, a2, a3, a4, a5, a6, a7);
}

ModuleInfo CModuleManager::GetModuleInfo(std::uint32_t number) const
{
    const auto prefix = "GetModuleInfo failed for module " + std::to_string(number);
    auto handle = GetModule(number);
    if (!handle)
    {
        throw std::runtime_error(prefix + ": no such module");
    }
    const char16_t* version = nullptr;
    const char16_t* moduleType = nullptr;
    ModuleInfo info;
    // A handle without an entry function is given the missing-module status here, so it ends in
    // the same exception as a failed call.
    const auto status =
        handle->entry == nullptr
            ? kStatusModuleMissing
            : handle->entry(kModuleInformation, handle->instance, Word(&version), Word(&info.versionNumber),
                            Word(&info.build), Word(&info.date), Word(&info.time), Word(&moduleType));
    if (status != 0)
    {
        throw std::runtime_error(prefix + " with return code: " + std::to_string(status));
    }
    if (version == nullptr)
    {
        throw std::runtime_error(
            "GetModuleInfo version is not filled for module " + std::to_string(number) +
            " [version: nullptr, moduleType: " +
            (moduleType == nullptr ? std::string("nullptr") : Utf16ToUtf8(moduleType)) +
            ", versionId: " + std::to_string(info.versionNumber) + ", build: " + std::to_string(info.build) +
            ", date: " + std::to_string(info.date) + ", time: " + std::to_string(info.time) + "]");
    }
    // The module returned only pointers to its texts; the local handle stays in scope until both
    // have been copied. A missing module type is accepted as an empty string, unlike a missing
    // version.
    info.version = Utf16ToUtf8(version);
    info.moduleType = moduleType == nullptr ? std::string() : Utf16ToUtf8(moduleType);
    return info;
}

LoaderInfo CModuleManager::GetLoaderInfo() const
{
    // With a directory, this reads the loader file anew instead of using the slot, so the answer
    // describes the file on disk now, which can differ from the loader of the last load.
    auto loader = m_directory.empty() ? GetModule(kModuleLoader) : OpenLoader().first;
    const char16_t* version = nullptr;
    LoaderInfo info;
    if (loader && loader->entry != nullptr)
    {
        // The returned status is not examined; whether the version pointer was filled decides
        // between success and the exception below.
        loader->entry(kModuleInformation, loader->instance, Word(&version), 0, Word(&info.build), 0, 0, 0);
    }
    if (version == nullptr)
    {
        throw std::runtime_error("GetLoaderInfo version is not filled for loader [version: nullptr, build: " +
                                 std::to_string(info.build) + "]");
    }
    // The text lives in the loader instance: copy it before letting go.
    info.version = Utf16ToUtf8(version);
    CloseLoader(loader);
    return info;
}

std::vector<std::pair<std::uint32_t, std::string>> CModuleManager::GetModuleVersions() const
{
    // The loader first, then the managed modules in their order, then any
    // other module set directly.
    std::vector<std::uint32_t> numbers{kModuleLoader};
    numbers.insert(numbers.end(), kManagedModules.begin(), kManagedModules.end());
    {
        // Held only while the numbers are collected. GetModuleInfo reaches SlotFor, which locks
        // this same non-recursive mutex, so asking the modules inside this block would deadlock.
        std::lock_guard lock(m_slotsMutex);
        for (const auto& entry : m_slots)
        {
            if (std::find(numbers.begin(), numbers.end(), entry.first) == numbers.end())
            {
                numbers.push_back(entry.first);
            }
        }
    }
    std::vector<std::pair<std::uint32_t, std::string>> versions;
    for (auto number : numbers)
    {
        try
        {
            versions.emplace_back(
                number, number == kModuleLoader ? GetLoaderInfo().version : GetModuleInfo(number).version);
        }
        catch (const std::runtime_error&)
        {
            // A module that cannot answer is missing from the list.
        }
    }
    return versions;
}

bool CModuleManager::TranslatorQuery(std::uint32_t parameter, std::uint64_t& value) const
{
    // The answer is 32 bits wide and replaces the value, so a larger input such as 0x100000000 is
    // refused before the translator is called. On any false return the value is unchanged.
    if (value > 0xFFFFFFFFu)
    {
        return false;
    }
    std::uint32_t answer = 0;
    if (Call(kModuleTranslator, kTranslatorQuery, parameter, static_cast<NativeWord>(value), Word(&answer)) !=
        0)
    {
        return false;
    }
    value = answer;
    return true;
}

bool CModuleManager::TranslatorQueryChanged(std::uint64_t& value) const
{
    // The query overwrites its argument, so it works on a copy; the original is still needed for
    // the comparison and must survive a failure.
    auto copy = value;
    if (!TranslatorQuery(kTranslatorChangedParameter, copy) || copy == value)
    {
        return false;
    }
    value = copy;
    return true;
}

std::set<std::uint16_t> CModuleManager::GetSupportedLangs() const
{
    auto fail = [](std::uint32_t status)
    {
        return std::runtime_error("GetSupportedLangs: TranslatorGetSupportedLangs failed with " +
                                  std::to_string(status));
    };
    std::uint64_t count = 0;
    // A size query without a buffer. Only the "more data" status counts as success here; any
    // other, 0 included, throws. An empty list is recognized by a count of 0 together with that
    // status.
    auto status = Call(kModuleTranslator, kTranslatorGetSupportedLangs, 0, Word(&count));
    if (status != kTranslatorMoreData)
    {
        throw fail(status);
    }
    if (count == 0)
    {
        return {};
    }
    std::vector<std::uint16_t> units(count);
    status = Call(kModuleTranslator, kTranslatorGetSupportedLangs, Word(units.data()), Word(&count));
    if (status != 0)
    {
        throw fail(status);
    }
    // The second call may change the count, so the range is limited to the buffer: a count of 12
    // after room was made for 10 copies 10. The set drops duplicates and sorts.
    return {units.begin(),
            units.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(count, units.size()))};
}

void CModuleManager::GetAllResourceIDs(std::vector<std::uint64_t>& ids) const
{
    ResourceIdReply reply;
    auto status = Call(kModuleTranslator, kTranslatorGetAllStrIds, Word(&reply));
    // Declared before the status check, so the array goes back to its allocator on every way out:
    // a failed status, an exception while the output grows, or a normal return.
    struct Release
    {
        ResourceIdReply& reply;
        ~Release() { reply.allocator->free(reply.ids); }
    } release{reply};
    if (status != 0)
    {
        throw std::runtime_error("GetAllResourceIDs: TranslatorGetAllStrIds failed with status: " +
                                 std::to_string(status));
    }
    // Entries already in the output are kept; the extra place is for the closing 0xFFFFFFFF.
    ids.reserve(ids.size() + reply.count + 1);
    for (std::uint64_t i = 0; i < reply.count; ++i)
    {
        ids.push_back(reply.ids[i]);
    }
    ids.push_back(0xFFFFFFFFu);
}

// Like the other Pns calls below, this goes through Call without taking LockModule. The backend
// stays alive during one call, but a reload between two calls can move the second one to a new
// instance; hold LockModule over a sequence that must reach the same one.
std::uint32_t CModuleManager::PnsRegisterClient(NativeWord a1, NativeWord a2, NativeWord a3,
                                                NativeWord a4) const
{
    return Call(kModulePushBackend, kPnsRegisterClient, a1, a2, a3, a4);
}

std::uint32_t CModuleManager::PnsSubscribe(NativeWord& handle, NativeWord a1, NativeWord a2,
                                           NativeWord a3) const
{
    return Call(kModulePushBackend, kPnsSubscribe, handle, a1, a2, a3);
}

std::uint32_t CModuleManager::PnsUnsubscribe(std::uint32_t subscription) const
{
    // The number is widened to a native word, and the arguments not given here reach the backend
    // as 0.
    return Call(kModulePushBackend, kPnsUnsubscribe, subscription);
}

std::uint32_t CModuleManager::PnsCreateTopic(NativeWord& name, NativeWord& empty, NativeWord output) const
{
    return Call(kModulePushBackend, kPnsCreateTopic, name, empty, output);
}

std::uint32_t CModuleManager::PnsDeleteTopic(NativeWord& name) const
{
    return Call(kModulePushBackend, kPnsDeleteTopic, name);
}

std::uint32_t CModuleManager::PnsPublish(NativeWord& name, NativeWord message) const
{
    return Call(kModulePushBackend, kPnsPublish, name, message);
}

std::uint32_t CModuleManager::PnsConfig(NativeWord block) const
{
    return Call(kModulePushBackend, kPnsConfig, block);
}

}  // namespace Brix::Kernel::ModuleHost
