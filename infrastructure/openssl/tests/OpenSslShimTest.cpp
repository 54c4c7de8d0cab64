/*
 * Calls OpenSSL by its usual names and checks that the stubs behind them forward to a library
 * found at run time. The first tests use the installed library inside the test process. The last
 * two replace the candidate library names, which affects the whole process, so they run in a child
 * process and report through its exit status. One child finds no library at all, the other a fake
 * with the older 1.0.x function names.
 */
#include "infrastructure/openssl/LazyLibrary.h"
#include "infrastructure/openssl/OpenSslShim.h"

#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#undef EVP_MD_CTX_create
// Newer headers define this name as a macro for EVP_MD_CTX_new. With the macro removed, the older
// function can be declared and called as itself.
extern "C" EVP_MD_CTX* EVP_MD_CTX_create(void);

namespace
{
using Brix::Binding::OpenSslCryptoLibrary;
using Brix::Binding::OpenSslTlsLibrary;

// A failed digest step gives an empty string and a missing context gives a message, so neither can
// be mistaken for a hash. SHA-256 yields 32 bytes and therefore 64 digits.
std::string Sha256Hex(const std::string& data)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context)
        return "no context";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string hex;
    if (EVP_DigestInit(context, EVP_sha256()) == 1 &&
        EVP_DigestUpdate(context, data.data(), data.size()) == 1 &&
        EVP_DigestFinal(context, digest, &length) == 1)
    {
        // Two hex digits and the terminator.
        char byte[3];
        for (unsigned i = 0; i < length; ++i)
        {
            std::snprintf(byte, sizeof byte, "%02x", digest[i]);
            hex += byte;
        }
    }
    EVP_MD_CTX_free(context);
    return hex;
}

TEST(OpenSslShim, CallsReachTheInstalledLibrary)
{
    const char* version = OpenSslVersionText();
    ASSERT_NE(version, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(version).rfind("OpenSSL 3", 0), 0u) << version;
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    unsigned char random[32] = {};
    EXPECT_EQ(RAND_bytes(random, sizeof random), 1);
    ERR_clear_error();
    EXPECT_EQ(ERR_get_error(), 0u);
    X509* certificate = X509_new();
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(X509_get_ext_count(certificate), 0);
    // The search starts after the given index, so -1 covers the whole list. A new certificate has
    // no extensions, and -1 comes back as not found.
    EXPECT_EQ(X509_get_ext_by_NID(certificate, NID_basic_constraints, -1), -1);
    EXPECT_NE(X509_getm_notAfter(certificate), nullptr);
    X509_free(certificate);
}

TEST(OpenSslShim, TlsFunctionsComeFromTheTlsLibrary)
{
    SSL_CTX* context = SSL_CTX_new(TLSv1_2_method());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(SSL_CTX_set_cipher_list(context, "HIGH"), 1);
    SSL* session = SSL_new(context);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(SSL_get_SSL_CTX(session), context);
    EXPECT_EQ(SSL_is_init_finished(session), 0);
    // An encoded session starts with a DER sequence tag, 0x30, so these bytes must be refused. The
    // parser moves the pointer it is given, hence the separate cursor.
    const unsigned char garbage[4] = {1, 2, 3, 4};
    const unsigned char* cursor = garbage;
    EXPECT_EQ(d2i_SSL_SESSION(nullptr, &cursor, sizeof garbage), nullptr);
    SSL_free(session);
    SSL_CTX_free(context);
}

TEST(OpenSslShim, StubsNeverInterposeOnTheLibrariesLoadedAtStart)
{
    // This program links libssl and libcrypto at load time, as gRPC does, and
    // exports its own symbols. The global names still belong to the library,
    // and the stubs forward to that same library copy.
    void* global = dlsym(RTLD_DEFAULT, "ERR_get_error");
    ASSERT_NE(global, nullptr);
    // The name used in this program resolves to the stub, while the global lookup finds the
    // library's function. Equal addresses would mean that the stub had replaced the library's
    // symbol for everyone.
    EXPECT_NE(global, reinterpret_cast<void*>(&ERR_get_error));
    // OpenSSL 3 exports no function of this name, so a hit could only be the stub leaking out.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "EVP_MD_CTX_create"), nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(global, &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("libcrypto"), std::string::npos) << info.dli_fname;
    // Keep the load-time dependencies: functions this program takes from the libraries directly.
    EXPECT_GE(OpenSSL_version_num(), 0x30000000ul);
    EXPECT_NE(TLS_method(), nullptr);
}

class OpenSslShimIsolated : public ::testing::Test
{
protected:
    // The threadsafe style runs the program anew for the child. A plain fork would inherit
    // libraries that earlier tests had already loaded, and the replaced candidates might have no
    // effect.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each wrong result adds one to the exit status, so 0 means that everything matched. The
// candidates are replaced before the first OpenSSL call.
[[noreturn]] void RunWithoutLibraries()
{
    static const char* const none[] = {"libbrix-no-such-crypto", nullptr};
    OpenSslCryptoLibrary().SetCandidates(none);
    OpenSslTlsLibrary().SetCandidates(none);
    int failed = 0;
    // The neutral value depends on the function: 0 for an error code, -1 for an index or a count
    // that failed, null for a pointer.
    failed += ERR_get_error() != 0;
    failed += X509_get_ext_by_NID(nullptr, 0, -1) != -1;
    failed += X509_NAME_entry_count(nullptr) != -1;
    failed += HMAC_Init_ex(nullptr, nullptr, 0, nullptr, nullptr) != -1;
    failed += OpenSslVersionText() != nullptr;
    failed += SSL_CTX_new(nullptr) != nullptr;
    failed += EVP_sha256() != nullptr;
    ERR_clear_error();  // does nothing

    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    // The usable size may exceed the requested size, so only a lower bound is checked. The
    // contents must be zero as well.
    failed += cipher == nullptr || malloc_usable_size(cipher) < 168;
    if (cipher)
    {
        unsigned char zero[168] = {};
        failed += std::memcmp(cipher, zero, sizeof zero) != 0;
    }
    EVP_CIPHER_CTX_free(cipher);
    HMAC_CTX* hmac = HMAC_CTX_new();
    failed += hmac == nullptr || malloc_usable_size(hmac) < 288;
    HMAC_CTX_free(hmac);

    // Plain allocation and release work without the library, whereas the zeroing variant gives
    // null.
    void* block = CRYPTO_malloc(100, __FILE__, __LINE__);
    failed += block == nullptr;
    CRYPTO_free(block, __FILE__, __LINE__);
    failed += CRYPTO_zalloc(100, __FILE__, __LINE__) != nullptr;

    OSSL_PARAM end = OSSL_PARAM_construct_end();
    OSSL_PARAM zero{};
    failed += std::memcmp(&end, &zero, sizeof end) != 0;
    failed += EVP_MD_CTX_new() != nullptr;
    failed += OPENSSL_sk_num(nullptr) != 0;
    std::exit(failed);
}

TEST_F(OpenSslShimIsolated, WithoutLibrariesEveryCallGivesItsNeutralResult)
{
    EXPECT_EXIT(RunWithoutLibraries(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void RunWithOldLibrary()
{
    static const char* const old[] = {BRIX_FAKE_CRYPTO10, nullptr};
    OpenSslCryptoLibrary().SetCandidates(old);
    int failed = 0;
    // The fake returns fixed, recognisable values. The pointers among them are only compared and
    // never followed.
    failed += ERR_get_error() != 0x1234;
    const char* version = OpenSslVersionText();
    failed += version == nullptr || std::strcmp(version, "OpenSSL 1.0.2u (fake)") != 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();  // through EVP_MD_CTX_create
    failed += context != reinterpret_cast<EVP_MD_CTX*>(0x5151);
    failed += EVP_MD_CTX_create() != reinterpret_cast<EVP_MD_CTX*>(0x5151);
    int dummy = 0;
    // Any non-null address will do as the stack here.
    failed += OPENSSL_sk_num(reinterpret_cast<OPENSSL_STACK*>(&dummy)) != 7;  // through sk_num
    failed += OPENSSL_sk_value(reinterpret_cast<OPENSSL_STACK*>(&dummy), 2) != reinterpret_cast<void*>(0x102);

    // The 1.0.x certificate layout: certificate -> info record -> validity
    // record (at byte 32) -> notBefore, notAfter; key usage at byte 80.
    void* validity[2] = {reinterpret_cast<void*>(0xB0), reinterpret_cast<void*>(0xA0)};
    // Slot 4 puts the validity pointer at byte 32, as 4 pointers of 8 bytes come before it.
    void* info[5] = {nullptr, nullptr, nullptr, nullptr, validity};
    unsigned char certificate[96] = {};
    void* infoPointer = info;
    // The first 8 bytes hold the pointer to the info record. Copying bytes avoids storing a
    // pointer through an unsigned char array of unknown alignment.
    std::memcpy(certificate, &infoPointer, sizeof infoPointer);
    const uint32_t usage = 0x86;
    std::memcpy(certificate + 80, &usage, sizeof usage);
    X509* x = reinterpret_cast<X509*>(certificate);
    failed += X509_getm_notBefore(x) != reinterpret_cast<ASN1_TIME*>(0xB0);
    failed += X509_getm_notAfter(x) != reinterpret_cast<ASN1_TIME*>(0xA0);
    failed += X509_get_key_usage(x) != usage;
    std::exit(failed);
}

TEST_F(OpenSslShimIsolated, OldLibraryIsServedThroughItsOlderNames)
{
    EXPECT_EXIT(RunWithOldLibrary(), ::testing::ExitedWithCode(0), "");
}
}  // namespace
