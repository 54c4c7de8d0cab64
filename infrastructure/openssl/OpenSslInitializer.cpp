/*
 * Binds libcrypto and libssl at run time and keeps one shared binding for the process, counted by
 * its users. An Initializer forwards its calls to the single InstanceImpl: the first user loads
 * both libraries, LoadFunctions detects the generation and fills the function table, and the last
 * Release undoes it all. With 1.0.x it also supplies the locking and thread-id callbacks and
 * tracks the threads whose error state must be freed. A background thread can generate
 * Diffie-Hellman parameters, which the binding owns and which must be stopped and freed while the
 * library is still loaded.
 */
#include "infrastructure/openssl/OpenSslInitializer.h"

#include "infrastructure/openssl/OpenSslFunctionTable.h"
#include "infrastructure/platform/SharedLibrary.h"
#include "infrastructure/platform/Threads.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// Default visibility lets the dynamic linker resolve this name to a copy in another module of the
// process. Initializer::Initialize relies on that: it compares the returned value with its own
// compiled-in constant.
extern "C" __attribute__((visibility("default"))) int OpenSSLSharedBuildId()
{
    return Shared::Library::OpenSSL::kOpenSslSharedBuildId;
}

// Some 1.0.x names are function-like macros in the 3.x headers, so calls
// through those table entries put the member in parentheses.

namespace Shared::Library::OpenSSL
{
namespace
{
// The library's thread identifier of 1.0.x (CRYPTO_THREADID).
struct ThreadId
{
    // The library fills and reads this structure through a pointer, so the field order and sizes
    // must match its own.
    void* ptr;
    unsigned long val;
};

std::string g_cryptoName = "libcrypto";
std::string g_sslName = "libssl";
// Called by Deinitialize before the table is deleted and the libraries are unloaded; null means
// nothing to reset.
void (*g_sessionCacheReset)() = nullptr;

// The memory functions handed to the library (process-wide, as the library's are).
MallocFunction g_malloc = nullptr;
ReallocFunction g_realloc = nullptr;
FreeFunction g_free = nullptr;
// The adapters drop the source file and line arguments and pass the rest on. They read the globals
// at each call, so these must be set before the adapters are registered.
void* MallocAdapter(size_t size, const char*, int)
{
    return g_malloc(size);
}
void* ReallocAdapter(void* block, size_t size, const char*, int)
{
    return g_realloc(block, size);
}
void FreeAdapter(void* block, const char*, int)
{
    g_free(block);
}

// Declared ahead because LoadFunctions stores its address, while its body needs the complete
// InstanceImpl.
uint64_t ForwardSetOptions(SSL_CTX* context, uint64_t options);
}  // namespace

class InstanceImpl
{
public:
    static std::shared_ptr<InstanceImpl> Instance();

    ~InstanceImpl()
    {
        // Comes first because tearing down a 1.0.x binding still locks m_registryMutex.
        Deinitialize();
        for (PlatformMutex* mutex : m_locks)
            PlatformMutexDestroy(mutex);
        if (m_registryMutex)
            PlatformMutexDestroy(m_registryMutex);
        if (m_instanceMutex)
            PlatformMutexDestroy(m_instanceMutex);
    }

    bool LoadFunctions();
    void Deinitialize();
    int Initialize(MallocFunction mallocFunction, ReallocFunction reallocFunction, FreeFunction freeFunction);
    void Release();
    void StartDhGeneration();
    DH* GetDhParameters();
    void TouchCurrentThread();
    void PurgeThreadErrorStates(bool all, time_t now);

    static unsigned long IdCallback() { return static_cast<unsigned long>(pthread_self()); }
    static void LockCallback(int mode, int n, const char*, int);
    static int DhCallback(int, int, BN_GENCB* callback);

    FunctionTable* table = nullptr;
    // Index into each entry's name list and also the bit position tested in its required mask.
    int generation = 0;
    PlatformLibrary* ssl = nullptr;
    PlatformLibrary* crypto = nullptr;

private:
    static int GenerateDhParameters(void* argument);
    void StopDhGeneration();

    // Diffie-Hellman parameter generation.
    void (*m_dhDeleter)(DH*) = nullptr;
    // Freed through m_dhDeleter, a function inside the loaded library, so it must be gone before
    // the unload.
    DH* m_ownedDh = nullptr;
    // What readers see; it stays null until the worker has finished with the parameters.
    std::atomic<DH*> m_publishedDh{nullptr};
    std::atomic<int> m_dhStop{0};  // 0 idle, 2 started, 1 stop requested
    // Doubles as the right to join the worker: whoever exchanges true for false does the join, so
    // it happens once.
    std::atomic<bool> m_dhRunning{false};
    PlatformThread* m_dhThread = nullptr;

    OSSL_PROVIDER* m_legacyProvider = nullptr;                        // never unloaded
    std::map<unsigned long, std::pair<ThreadId, time_t>> m_registry;  // by CRYPTO_THREADID_hash
    PlatformMutex* m_registryMutex = nullptr;
    PlatformMutex* m_instanceMutex = nullptr;
    // Guarded by m_instanceMutex; the libraries are loaded on the step from 0 to 1 and released on
    // the step back to 0.
    int m_users = 0;
    // Indexed by the lock number that 1.0.x passes to LockCallback. Deinitialize leaves the vector
    // alone, so a later binding with the same lock count reuses it.
    std::vector<PlatformMutex*> m_locks;
};

std::shared_ptr<InstanceImpl> InstanceImpl::Instance()
{
    static std::mutex creation;
    static std::shared_ptr<InstanceImpl> instance;
    std::lock_guard lock(creation);
    if (!instance)
    {
        // The object is stored in the static only when both mutexes exist. If one fails, the
        // exception destroys the partial object, whose destructor checks each mutex for null, and
        // the next call tries again. Once stored, it outlives its users; Release only unloads the
        // libraries.
        auto created = std::make_shared<InstanceImpl>();
        created->m_registryMutex = PlatformMutexCreate();
        created->m_instanceMutex = PlatformMutexCreate();
        if (!created->m_registryMutex || !created->m_instanceMutex)
            throw std::runtime_error("");
        instance = std::move(created);
    }
    return instance;
}

bool InstanceImpl::LoadFunctions()
{
    if (!crypto || !ssl)
        return false;
    // Filled separately so that the current table is replaced only by a complete one.
    auto* fresh = new (std::nothrow) FunctionTable{};
    if (!fresh)
        return false;

    void* address = nullptr;
    // The generation is told by which symbols exist, newest first, since a 3.x library also has
    // OPENSSL_thread_stop. Finding neither name means 1.0.x.
    if (PlatformLibrarySymbolEither("OSSL_PROVIDER_try_load", &address, crypto, ssl))
        generation = 2;
    else
        generation = PlatformLibrarySymbolEither("OPENSSL_thread_stop", &address, crypto, ssl) ? 1 : 0;

    bool complete = true;
    bool methodGroup = false;
    for (size_t i = 0; i < kFunctionTableEntryCount; ++i)
    {
        const FunctionTableEntry& entry = kFunctionTableEntries[i];
        const char* names = entry.names[generation];
        address = nullptr;
        // A leading '@' names a function of this binding instead of a library symbol.
        if (names && names[0] == '@')
        {
            if (strcmp(names + 1, "ForwardSetOptions") == 0)
                address = reinterpret_cast<void*>(&ForwardSetOptions);
        }
        else if (names)
        {
            // Several names are alternatives, tried in order.
            std::string list = names;
            // With "new old", the first pass looks up "new" (end 3) and, if that is missing, start
            // becomes 4 and "old" is tried. The loop ends at the first address found or past the
            // end of the list.
            for (size_t start = 0; start < list.size() && !address;)
            {
                size_t end = list.find(' ', start);
                if (end == std::string::npos)
                    end = list.size();
                const std::string name = list.substr(start, end - start);
                PlatformLibrarySymbolEither(name.c_str(), &address, entry.cryptoFirst ? crypto : ssl,
                                            entry.cryptoFirst ? ssl : crypto);
                start = end + 1;
            }
        }
        // Entries are written by byte offset, because the table's members have different function
        // pointer types. A name that was not found is stored as null, which is how callers
        // recognise an absent optional function.
        memcpy(reinterpret_cast<unsigned char*>(fresh) + entry.offset, &address, sizeof address);
        // Bits 0 to 2 of the mask mark the generations that need the entry: for 3.x (generation 2)
        // the test is against 4. Bit 3, value 8, marks members of the method group, of which one
        // is enough.
        if (!address && (entry.required & (1u << generation)))
            complete = false;
        if (address && (entry.required & 8u))
            methodGroup = true;
    }
    // A 1.0.x library must offer at least one of its method constructors.
    if (generation == 0 && !methodGroup)
        complete = false;
    if (!complete)
    {
        delete fresh;
        return false;
    }
    delete table;
    table = fresh;
    return true;
}

void InstanceImpl::StopDhGeneration()
{
    // Setting the stop flag makes DhCallback return 0, which aborts the prime search, so the join
    // need not wait for a full generation.
    if (m_dhThread && m_dhRunning.exchange(false))
    {
        m_dhStop.store(1);
        PlatformThreadJoin(m_dhThread, nullptr);
        m_dhThread = nullptr;
    }
    m_dhThread = nullptr;
    // Back to idle, so a later binding can start a generation of its own.
    m_dhStop.store(0);
    // Readers must stop seeing the pointer before the parameters behind it are freed.
    m_publishedDh.store(nullptr);
    if (DH* owned = m_ownedDh)
    {
        m_ownedDh = nullptr;
        if (m_dhDeleter)
            m_dhDeleter(owned);
    }
}

void InstanceImpl::Deinitialize()
{
    // The worker calls through the table and the parameters are freed by library code, so both
    // must be finished before anything below.
    StopDhGeneration();
    if (g_sessionCacheReset)
        g_sessionCacheReset();
    // Error states of 1.0.x threads are freed while the table and library still exist. Each stored
    // ThreadId stands for its thread, so the threads themselves need not take part.
    if (generation == 0 && table)
    {
        PlatformMutexLock(m_registryMutex);
        for (auto& [hash, entry] : m_registry)
            if (table->ERR_remove_thread_state)
                (table->ERR_remove_thread_state)(&entry.first);
        m_registry.clear();
        PlatformMutexUnlock(m_registryMutex);
    }
    delete table;
    table = nullptr;
    // libssl goes first because it depends on libcrypto.
    PlatformLibraryUnload(ssl);
    ssl = nullptr;
    PlatformLibraryUnload(crypto);
    crypto = nullptr;
    m_legacyProvider = nullptr;
}

int InstanceImpl::Initialize(MallocFunction mallocFunction, ReallocFunction reallocFunction,
                             FreeFunction freeFunction)
{
    PlatformMutexLock(m_instanceMutex);
    // Later users share the existing binding, and the memory functions they pass are ignored. The
    // mutex is held through the whole load, so a second user arriving meanwhile waits for the
    // outcome.
    if (m_users++ > 0)
    {
        PlatformMutexUnlock(m_instanceMutex);
        return kInitializeOk;
    }
    int code = kInitializeOk;
    try
    {
        PlatformLibraryUnload(crypto);
        crypto = PlatformLibraryLoad(g_cryptoName.c_str(), 0);
        PlatformLibraryUnload(ssl);
        ssl = PlatformLibraryLoad(g_sslName.c_str(), 0);
        if (!ssl)
            ssl = PlatformLibraryLoad(g_sslName.c_str(), 0);
        if (!crypto || !ssl)
            code = kInitializeLibraryMissing;
        else if (!LoadFunctions())
            code = kInitializeFunctionMissing;
        if (code == kInitializeOk && mallocFunction && reallocFunction && freeFunction &&
            table->CRYPTO_set_mem_functions)
        {
            // Set before registration, because the library may allocate through the adapters from
            // then on. OpenSSL refuses new memory functions once it has allocated, and that
            // refusal counts as a failed initialization.
            g_malloc = mallocFunction;
            g_realloc = reallocFunction;
            g_free = freeFunction;
            if ((table->CRYPTO_set_mem_functions)(MallocAdapter, ReallocAdapter, FreeAdapter) != 1)
                code = kInitializeFailed;
        }
        // Optional: a null result is not an error. The last argument, 1, keeps the default
        // provider available as a fallback although another provider is loaded explicitly.
        if (code == kInitializeOk && table->OSSL_PROVIDER_try_load)
            m_legacyProvider = table->OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
        // 1.0.x has to be initialised explicitly and leaves locking to the application; later
        // generations do both themselves.
        if (code == kInitializeOk && generation == 0)
        {
            if (!table->SSL_library_init || (table->SSL_library_init)() != 1)
                code = kInitializeFailed;
            else
            {
                if (table->SSL_load_error_strings)
                    (table->SSL_load_error_strings)();
                if (table->AddAllAlgorithms)
                    table->AddAllAlgorithms();
                const int count = (table->CRYPTO_num_locks)();
                if (count < 0)
                    code = kInitializeFailed;
                else if (m_locks.size() != static_cast<size_t>(count))
                {
                    for (PlatformMutex* mutex : m_locks)
                        PlatformMutexDestroy(mutex);
                    m_locks.clear();
                    // Every mutex must be in place before LockCallback is registered, since the
                    // library may ask for any lock number from 0 to count - 1 straight away.
                    m_locks.reserve(static_cast<size_t>(count));
                    for (int i = 0; i < count; ++i)
                    {
                        PlatformMutex* mutex = PlatformMutexCreate();
                        if (!mutex)
                            throw std::runtime_error("");
                        m_locks.push_back(mutex);
                    }
                }
                if (code == kInitializeOk)
                {
                    (table->CRYPTO_set_id_callback)(IdCallback);
                    (table->CRYPTO_set_locking_callback)(LockCallback);
                }
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory becomes a result code and takes the common failure path below;
        // other exceptions clean up here and are rethrown.
        code = kInitializeFailed;
    }
    catch (...)
    {
        Deinitialize();
        --m_users;
        PlatformMutexUnlock(m_instanceMutex);
        throw;
    }
    if (code != kInitializeOk)
    {
        // The count returns to 0, so the next Initialize starts a fresh attempt.
        Deinitialize();
        --m_users;
    }
    PlatformMutexUnlock(m_instanceMutex);
    return code;
}

void InstanceImpl::Release()
{
    PlatformMutexLock(m_instanceMutex);
    // The check against 0 keeps a surplus Release from driving the count negative.
    if (m_users > 0 && --m_users == 0)
        Deinitialize();
    PlatformMutexUnlock(m_instanceMutex);
}

void InstanceImpl::LockCallback(int mode, int n, const char*, int)
{
    const std::shared_ptr<InstanceImpl> instance = Instance();
    PlatformMutex* mutex = instance->m_locks[static_cast<size_t>(n)];
    // Bit 1 of mode is CRYPTO_LOCK; the read and write bits are ignored, so readers exclude each
    // other too. Lock for writing is 1 | 8 = 9 and locks; unlock for writing is 2 | 8 = 10 and
    // unlocks.
    if (mode & 1)
        PlatformMutexLock(mutex);
    else
        PlatformMutexUnlock(mutex);
}

int InstanceImpl::DhCallback(int, int, BN_GENCB* callback)
{
    const std::shared_ptr<InstanceImpl> instance = Instance();
    auto* stop = static_cast<std::atomic<int>*>(instance->table->BN_GENCB_get_arg(callback));
    // OpenSSL aborts the generation when the callback returns 0. The started state, 2, gives 1 and
    // lets it go on.
    return stop->load() == 1 ? 0 : 1;
}

int InstanceImpl::GenerateDhParameters(void* argument)
{
    auto* self = static_cast<InstanceImpl*>(argument);
    const FunctionTable& t = *self->table;
    BN_GENCB* callback = t.BN_GENCB_new();
    DH* dh = t.DH_new();
    if (callback && dh)
    {
        t.BN_GENCB_set(callback, DhCallback, &self->m_dhStop);
        int problems = 0;
        // Searches for a 2048-bit prime with generator 2. The result is kept only if DH_check runs
        // and reports no problem bits.
        if (t.DH_generate_parameters_ex(dh, 2048, 2, callback) == 1 && t.DH_check(dh, &problems) == 1 &&
            problems == 0)
        {
            if (self->m_ownedDh && self->m_dhDeleter)
                self->m_dhDeleter(self->m_ownedDh);
            self->m_ownedDh = dh;
            self->m_dhDeleter = t.DH_free;
            // Ownership has moved to m_ownedDh; clearing the local keeps the cleanup below from
            // freeing it.
            dh = nullptr;
        }
    }
    if (dh)
        t.DH_free(dh);
    // Stored last so that a reader who sees the pointer also sees finished parameters. After a
    // failed run it stays null.
    self->m_publishedDh.store(self->m_ownedDh);
    if (callback)
        t.BN_GENCB_free(callback);
    return 0;
}

void InstanceImpl::StartDhGeneration()
{
    int idle = 0;
    // Only the caller that moves the state from 0 to 2 goes on. The state stays 2 after success,
    // failure or missing functions, so nothing is retried until a teardown resets it.
    if (!m_dhStop.compare_exchange_strong(idle, 2))
        return;
    if (!table || !table->DH_generate_parameters_ex || !table->DH_check || !table->BN_GENCB_new ||
        !table->BN_GENCB_set || !table->BN_GENCB_get_arg || !table->BN_GENCB_free)
        return;
    if (m_dhThread)
        throw std::runtime_error("");
    m_dhThread = PlatformThreadCreate(GenerateDhParameters, this);
    if (!m_dhThread)
        throw std::runtime_error("");
    m_dhRunning.store(true);
}

DH* InstanceImpl::GetDhParameters()
{
    DH* published = m_publishedDh.load();
    // Never waits for the generation itself: the join happens only after publication, when the
    // worker has just its cleanup left. The pointer stays valid until the binding is torn down.
    if (published && m_dhRunning.exchange(false))
    {
        PlatformThreadJoin(m_dhThread, nullptr);
        m_dhThread = nullptr;
    }
    return published;
}

void InstanceImpl::TouchCurrentThread()
{
    if (generation != 0 || !table)
        return;
    ThreadId id{};
    (table->CRYPTO_THREADID_current)(&id);
    const unsigned long hash = (table->CRYPTO_THREADID_hash)(&id);
    PlatformMutexLock(m_registryMutex);
    // A repeated call from the same thread refreshes its time stamp instead of adding an entry.
    m_registry[hash] = {id, time(nullptr)};
    PlatformMutexUnlock(m_registryMutex);
}

void InstanceImpl::PurgeThreadErrorStates(bool all, time_t now)
{
    if (generation != 0 || !table)
        return;
    PlatformMutexLock(m_registryMutex);
    for (auto it = m_registry.begin(); it != m_registry.end();)
    {
        // The limit is exclusive: a thread last seen at 100 is kept at 173 and dropped at 174.
        if (all || now - it->second.second > 73)
        {
            (table->ERR_remove_thread_state)(&it->second.first);
            it = m_registry.erase(it);
        }
        else
            ++it;
    }
    PlatformMutexUnlock(m_registryMutex);
}

namespace
{
uint64_t ForwardSetOptions(SSL_CTX* context, uint64_t options)
{
    // Fetches the table at call time, so it works only while a binding exists.
    return InstanceImpl::Instance()->table->LibrarySetOptions(context, options);
}

const char* Reason(int code)
{
    if (code == kInitializeFunctionMissing)
        return "required library function not found";
    // Must follow the equality test above: 7020 lands here, while 5000 and 7002 fall through to
    // the last text.
    if (code > kInitializeFunctionMissing)
        return "dynamic link library not found";
    if (code == kInitializeFailed)
        return "initialization failed";
    return "internal error";
}

void InitializeOrThrow(Initializer& initializer, MallocFunction m, ReallocFunction r, FreeFunction f)
{
    const int code = initializer.Initialize(m, r, f);
    if (code != kInitializeOk)
    {
        // The code is printed in hexadecimal, so a missing library, 7020, shows as 0x00001B6C.
        char text[256];
        snprintf(text, sizeof text,
                 "An error occurred during OpenSSL initialization, reason: %s, error: 0x%08X.", Reason(code),
                 static_cast<unsigned>(code));
        throw std::runtime_error(text);
    }
}
}  // namespace

Initializer::Initializer()
{
    InitializeOrThrow(*this, nullptr, nullptr, nullptr);
}

Initializer::Initializer(MallocFunction mallocFunction, ReallocFunction reallocFunction,
                         FreeFunction freeFunction)
{
    InitializeOrThrow(*this, mallocFunction, reallocFunction, freeFunction);
}

Initializer::~Initializer()
{
    if (m_instance)
        m_instance->Release();
}

int Initializer::Create(std::unique_ptr<Initializer>& out, MallocFunction mallocFunction,
                        ReallocFunction reallocFunction, FreeFunction freeFunction)
{
    std::unique_ptr<Initializer> created(new (std::nothrow) Initializer(Empty{}));
    if (!created)
        return kInitializeOutOfMemory;
    const int code = created->Initialize(mallocFunction, reallocFunction, freeFunction);
    // On failure `out` is untouched. On success the new handle already counts as a user when the
    // old one is released, so the count goes 1, 2, 1 and the libraries stay loaded.
    if (code == kInitializeOk)
        out = std::move(created);
    return code;
}

int Initializer::Initialize(MallocFunction mallocFunction, ReallocFunction reallocFunction,
                            FreeFunction freeFunction)
{
    // Gives up this handle's earlier use first. If it was the sole user, the libraries are
    // unloaded and loaded again, and a failure after this point leaves the handle empty.
    if (m_instance)
    {
        m_instance->Release();
        m_instance.reset();
    }
    // Differs when the exported symbol resolved to a copy from another build; this binding then
    // refuses to start.
    if (OpenSSLSharedBuildId() != kOpenSslSharedBuildId)
        return kInitializeBuildMismatch;
    std::shared_ptr<InstanceImpl> instance = InstanceImpl::Instance();
    const int code = instance->Initialize(mallocFunction, reallocFunction, freeFunction);
    if (code == kInitializeOk)
        m_instance = std::move(instance);
    return code;
}

const FunctionTable& Initializer::GetFunctions() const
{
    // Requires an initialised handle. The reference ends with the binding, so it must not be kept
    // past the last user.
    return *m_instance->table;
}

PlatformLibrary* Initializer::GetSslLibrary() const
{
    return m_instance ? m_instance->ssl : nullptr;
}

int Initializer::GetGeneration() const
{
    // -1 marks an empty handle, since 0 is a real generation.
    return m_instance ? m_instance->generation : -1;
}

void Initializer::StartDhGeneration()
{
    if (m_instance)
        m_instance->StartDhGeneration();
}

DH* Initializer::GetDhParameters()
{
    return m_instance ? m_instance->GetDhParameters() : nullptr;
}

void Initializer::TouchCurrentThread()
{
    if (m_instance)
        m_instance->TouchCurrentThread();
}

void Initializer::PurgeThreadErrorStates(bool all)
{
    if (m_instance)
        m_instance->PurgeThreadErrorStates(all, time(nullptr));
}

void Initializer::SetSessionCacheReset(void (*reset)())
{
    g_sessionCacheReset = reset;
}

void Initializer::SetLibraryNames(const char* crypto, const char* ssl)
{
    // The names are copied, and null restores the default. A binding already loaded keeps its
    // libraries.
    g_cryptoName = crypto ? crypto : "libcrypto";
    g_sslName = ssl ? ssl : "libssl";
}
}  // namespace Shared::Library::OpenSSL
