/*
 * Holds the process-wide engine state and the functions that start and stop it. TlsInitialize
 * creates the Initializer, shares its function table with the session cache, reserves the slot
 * that links a connection to its session and prepares fallback Diffie-Hellman parameters. The
 * accessors read that state, and T() may be used only while a table is bound. TlsShutdown takes
 * everything down in an order that keeps the table usable until the library's objects are freed.
 */
#include "infrastructure/net/TlsEngine.h"

#include "infrastructure/net/TlsInternal.h"

#include <new>

namespace
{
// ffdhe2048 (RFC 7919), generator 2: the fallback until generated parameters exist.
const unsigned char kFallbackPrime[256] = {
#include "infrastructure/net/FallbackPrime.inc"
};
}  // namespace

namespace Brix::Tls
{
SessionCache g_cache;
// After the cache: destroyed first at exit, its Initializer still finds the cache.
Global g;

const FunctionTable& T()
{
    return *g.table;
}

TlsSession* SessionOf(const SSL* connection)
{
    // A negative index means that no slot was reserved, so no connection can be traced back to a
    // session.
    if (!connection || g.exIndex < 0)
        return nullptr;
    return static_cast<TlsSession*>(T().SSL_get_ex_data(connection, g.exIndex));
}

const Shared::Library::OpenSSL::FunctionTable* BoundFunctions()
{
    return g.table;
}

PlatformLibrary* BoundSslLibrary()
{
    return g.sslLibrary;
}
}  // namespace Brix::Tls

using namespace Brix::Tls;

namespace
{
// Memory functions handed to the library: the library's file and line
// arguments are dropped.
void* AllocateAdapter(size_t size)
{
    // The stored function uses the Microsoft x64 calling convention, so this plain function stands
    // between it and the library; the other two adapters do the same.
    return g.allocate(size);
}
void* ReallocateAdapter(void* pointer, size_t size)
{
    return g.reallocate(pointer, size);
}
void FreeAdapter(void* pointer)
{
    g.free(pointer);
}
}  // namespace

extern "C"
{
    int TlsInitialize(TlsAllocateFunction allocate, TlsReallocateFunction reallocate, TlsFreeFunction free)
    {
        // A repeated call succeeds without any effect, and the memory functions passed to it are
        // ignored.
        if (g.initializer)
            return TLS_OK;
        std::unique_ptr<Initializer> created;
        // The three functions are used together or not at all; with one missing, null is passed on
        // for all of them.
        const bool memory = allocate && reallocate && free;
        if (memory)
        {
            // These are stored before Create because the adapters read them as soon as the library
            // allocates.
            g.allocate = allocate;
            g.reallocate = reallocate;
            g.free = free;
        }
        Initializer::SetSessionCacheReset(TlsSessionCacheClear);
        int code;
        try
        {
            code = Initializer::Create(created, memory ? AllocateAdapter : nullptr,
                                       memory ? ReallocateAdapter : nullptr, memory ? FreeAdapter : nullptr);
        }
        catch (const std::exception&)
        {
            // Exceptions must not cross the C interface, so a standard one is turned into an error
            // code here.
            code = -1;
        }
        if (code != 0)
        {
            created.reset();
            if (code == Shared::Library::OpenSSL::kInitializeOutOfMemory)
                return TLS_E_OUT_OF_MEMORY;
            if (code == Shared::Library::OpenSSL::kInitializeFunctionMissing ||
                code == Shared::Library::OpenSSL::kInitializeLibraryMissing)
                return TLS_E_LIBRARY_MISSING;
            return TLS_E_FAILED;
        }
        g.sslLibrary = created->GetSslLibrary();
        g.table = &created->GetFunctions();
        g_cache.table = g.table;
        if (T().CRYPTO_get_ex_new_index)
            g.exIndex = T().CRYPTO_get_ex_new_index(0, 0, nullptr, nullptr, nullptr, nullptr);
        else if (T().SSL_get_ex_new_index)
            g.exIndex = T().SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        else
            g.exIndex = -1;
        g.initializer = std::move(created);
        DH* fallback = nullptr;
        if (T().DH_set0_pqg)
        {
            fallback = T().DH_new();
            if (fallback)
            {
                static const unsigned char generator = 2;
                BIGNUM* p = T().BN_bin2bn(kFallbackPrime, sizeof(kFallbackPrime), nullptr);
                BIGNUM* gen = T().BN_bin2bn(&generator, 1, nullptr);
                if (!p || !gen || T().DH_set0_pqg(fallback, p, nullptr, gen) != 1)
                {
                    // BN_free is not bound: the numbers are handed to the DH
                    // object only on success, otherwise they leak (memory only).
                    T().DH_free(fallback);
                    // Missing parameters do not fail the initialisation; the fallback simply stays
                    // null.
                    fallback = nullptr;
                }
            }
        }
        if (g.fallbackDh && g.freeDh)
            g.freeDh(g.fallbackDh);
        g.fallbackDh = fallback;
        g.freeDh = T().DH_free;
        return TLS_OK;
    }

    int TlsInitializeDefault(void)
    {
        return TlsInitialize(nullptr, nullptr, nullptr);
    }

    void TlsShutdown(void)
    {
        if (!g.initializer)
            return;
        // Library objects go first, while the functions that free them are still bound: the
        // parameters, then the cached sessions. The pointers are cleared next, and the Initializer
        // goes last because the table belongs to it.
        if (g.fallbackDh && g.freeDh)
            g.freeDh(g.fallbackDh);
        g.fallbackDh = nullptr;
        TlsSessionCacheClear();
        g.table = nullptr;
        g_cache.table = nullptr;
        g.sslLibrary = nullptr;
        g.exIndex = -1;
        g.initializer.reset();
    }

    int TlsIsInitialized(void)
    {
        return g.table != nullptr;
    }

    int TlsUnsupported(void)
    {
        return TLS_E_NOT_SUPPORTED;
    }

    void TlsSessionCacheClear(void)
    {
        g_cache.Clear();
    }
}  // extern "C"
