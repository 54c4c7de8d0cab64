/*
 * Decides whether a server's certificate chain is accepted: 0 means yes and 1 means no.
 * TlsDefaultVerify unpacks the chain, loads the trust store afresh, lets the library build and
 * check a path to it, and lastly compares the leaf with the host name. A step that fails refuses
 * the chain. The trust locations are process-wide and guarded by a mutex, and a change applies to
 * trust stores loaded after it.
 */
#include "infrastructure/net/TlsVerifier.h"

#include "infrastructure/net/TlsInternal.h"
#include "infrastructure/openssl/OpenSslFunctionTable.h"
#include "infrastructure/platform/SharedLibrary.h"

#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

using Shared::Library::OpenSSL::FunctionTable;

namespace
{
std::mutex g_trustMutex;
std::string g_trustFile;
std::string g_trustDirectory;

// Host checks are not in the binding's table; they are looked up in the bound
// library (libssl's handle also finds libcrypto's symbols) on each use, which
// keeps them valid across a re-binding.
using CheckHost = int (*)(X509*, const char*, size_t, unsigned int, char**);
using CheckIp = int (*)(X509*, const char*, unsigned int);

bool IsNumericAddress(const char* host)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, host, bytes) == 1 || inet_pton(AF_INET6, host, bytes) == 1;
}

// Owns the library objects of one verification, so that early returns free them. The context goes
// first because it refers to the others; StackFree releases only the list, and the certificates in
// it are freed once, through the vector.
struct Chain
{
    const FunctionTable& t;
    std::vector<X509*> certificates;
    X509_STORE* store = nullptr;
    X509_STORE_CTX* context = nullptr;
    OPENSSL_STACK* untrusted = nullptr;
    explicit Chain(const FunctionTable& table) : t(table) {}
    ~Chain()
    {
        if (context)
            t.X509_STORE_CTX_free(context);
        if (store)
            t.X509_STORE_free(store);
        if (untrusted)
            t.StackFree(untrusted);
        for (X509* certificate : certificates)
            t.X509_free(certificate);
    }
};

// Splits the input into certificates, each a four-byte little-endian length followed by that many
// bytes of DER. Length bytes 03 01 00 00 give 3 + 256 = 259. Testing size against length - at
// avoids the 32-bit overflow that at + size could have. Empty input fails, so later steps can rely
// on a first certificate.
bool Parse(Chain& chain, const unsigned char* data, uint32_t length)
{
    uint32_t at = 0;
    while (at < length)
    {
        if (length - at < 4)
            return false;
        const uint32_t size = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
                              (static_cast<uint32_t>(data[at + 3]) << 24);
        at += 4;
        if (size == 0 || size > length - at)
            return false;
        const unsigned char* cursor = data + at;
        X509* certificate = chain.t.d2i_X509(nullptr, &cursor, static_cast<long>(size));
        if (!certificate)
            return false;
        chain.certificates.push_back(certificate);
        at += size;
    }
    return !chain.certificates.empty();
}

bool LoadTrust(Chain& chain)
{
    chain.store = chain.t.X509_STORE_new();
    if (!chain.store)
        return false;
    std::string file, directory;
    {
        // Copying under the lock keeps the pair consistent and lets the file loading run without
        // it.
        std::lock_guard<std::mutex> lock(g_trustMutex);
        file = g_trustFile;
        directory = g_trustDirectory;
    }
    if (file.empty() && directory.empty())
        return chain.t.X509_STORE_set_default_paths(chain.store) == 1;
    return chain.t.X509_STORE_load_locations(chain.store, file.empty() ? nullptr : file.c_str(),
                                             directory.empty() ? nullptr : directory.c_str()) == 1;
}

bool MatchesHost(const Chain& chain, const char* host)
{
    PlatformLibrary* library = Brix::Tls::BoundSslLibrary();
    if (!library)
        return false;
    X509* leaf = chain.certificates.front();
    if (IsNumericAddress(host))
    {
        auto check = reinterpret_cast<CheckIp>(PlatformLibrarySymbol(library, "X509_check_ip_asc"));
        // A missing library function counts as no match, and so does a negative error result.
        return check && check(leaf, host, 0) == 1;
    }
    auto check = reinterpret_cast<CheckHost>(PlatformLibrarySymbol(library, "X509_check_host"));
    // Wildcards only as the whole left-most label; no partial wildcards.
    constexpr unsigned int kNoPartialWildcards = 0x4;
    return check && check(leaf, host, strlen(host), kNoPartialWildcards, nullptr) == 1;
}
}  // namespace

extern "C"
{
    void TlsSetTrustLocations(const char* file, const char* directory)
    {
        std::lock_guard<std::mutex> lock(g_trustMutex);
        g_trustFile = file ? file : "";
        g_trustDirectory = directory ? directory : "";
    }

    int TLS_HOOK_CALL TlsDefaultVerify(const void* data, uint32_t length, void* hostName, int)
    {
        const FunctionTable* table = Brix::Tls::BoundFunctions();
        const char* host = static_cast<const char*>(hostName);
        if (!table || !data || !host || !*host)
            return 1;
        try
        {
            Chain chain(*table);
            if (!Parse(chain, static_cast<const unsigned char*>(data), length) || !LoadTrust(chain))
                return 1;
            chain.untrusted = table->StackNewNull();
            if (!chain.untrusted)
                return 1;
            // Starts at 1 because the leaf is handed to the context by itself; the others only
            // help to build a path to the trust store.
            for (size_t i = 1; i < chain.certificates.size(); ++i)
                if (table->StackPush(chain.untrusted, chain.certificates[i]) <= 0)
                    return 1;
            chain.context = table->X509_STORE_CTX_new();
            if (!chain.context ||
                table->X509_STORE_CTX_init(chain.context, chain.store, chain.certificates.front(),
                                           reinterpret_cast<STACK_OF(X509)*>(chain.untrusted)) != 1)
                return 1;
            // The peer must be a server: a leaf whose extended key usage
            // leaves out server authentication is refused (the purpose's
            // number is the same in every generation).
            if (table->X509_STORE_CTX_set_purpose(chain.context, X509_PURPOSE_SSL_SERVER) != 1)
                return 1;
            if (table->X509_verify_cert(chain.context) != 1)
                return 1;
            // The name is still needed after the chain holds, since a valid chain for another host
            // proves nothing about this one.
            return MatchesHost(chain, host) ? 0 : 1;
        }
        catch (const std::exception&)
        {
            // An exception must not cross the C interface, so running out of memory also refuses
            // the chain.
            return 1;
        }
    }

    // Given as the verify hook, it keeps TlsSessionCreate from installing TlsDefaultVerify, so
    // neither chain nor host name is checked.
    int TLS_HOOK_CALL TlsAcceptAnyCertificate(const void*, uint32_t, void*, int)
    {
        return 0;
    }
}
