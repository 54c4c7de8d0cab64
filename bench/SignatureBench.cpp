// Verifies one ECDSA signature on each of P-256 (SHA-256), P-384 (SHA-384) and
// P-521 (SHA-512) and one RSA-2048 (PKCS#1 v1.5, SHA-256) signature with the
// library's own code and with OpenSSL in the same run; each library
// benchmark's counter "vs_openssl" is its time per verification divided by
// OpenSSL's (below 1 means faster); the alternating benchmarks time one of
// each per iteration, so that both see the same load. The fixtures are those
// of the signature tests. OpenSSL is linked into this benchmark only.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pki/crypto/HashFactory.h"
#include "pki/signature/ECCSignatureDeformatter.h"
#include "pki/signature/RSAPKCS1SignatureDeformatter.h"

namespace
{

using namespace Brix::Pki;

// Reads a whole file in binary mode. A missing file and an empty one look the same here, as no
// bytes, and both stop the program, so callers need not check the result.
std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(BRIX_SIGNATURE_TEST_DATA) + "/" + name, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        std::fprintf(stderr, "missing fixture %s\n", name.c_str());
        std::abort();
    }
    return bytes;
}

ByteArray ToByteArray(const std::vector<uint8_t>& bytes)
{
    ByteArray array;
    array.Assign(static_cast<int64_t>(bytes.size()), bytes.data());
    return array;
}

// Hashes the data with the library's own algorithm for hashId, so OpenSSL and the library are
// later handed the very same digest bytes.
std::vector<uint8_t> Digest(int hashId, const std::vector<uint8_t>& data)
{
    auto hash = CreateHashAlgorithm(hashId);
    const uint8_t* digest = ComputeHash(hash.Get(), data.data(), 0, data.size());
    // The bytes are copied into a vector while the hash object is still alive, so the result does
    // not depend on the returned pointer staying valid.
    return std::vector<uint8_t>(digest, digest + hash->GetHashSize());
}

/// One ECDSA curve: its fixture name, OpenSSL group, curve type and hash.
struct EcdsaCase
{
    const char* Name;
    const char* Group;
    int CurveType;
    // Picks the library's hash for the fixture digest. It must name the same hash as Md, because
    // OpenSSL is told Md while verifying a digest made with HashId.
    int HashId;
    const EVP_MD* (*Md)();
};
// The row index is the curve number passed to the ECDSA benchmarks (0, 1, 2) and also indexes the
// fixtures and the stored OpenSSL times, so reordering rows means changing the registrations as
// well.
const EcdsaCase kEcdsaCases[] = {{"P-256", "prime256v1", 1, 5, EVP_sha256},
                                 {"P-384", "secp384r1", 2, 6, EVP_sha384},
                                 {"P-521", "secp521r1", 3, 7, EVP_sha512}};
// Must equal the number of rows above: it bounds the fixture loop and sizes both per-curve arrays.
constexpr int kEcdsaCaseCount = 3;

struct EcdsaFixture
{
    // The Fixtures constructor fills these by position, so their order matters; all three have the
    // same type and a swap would still compile.
    std::vector<uint8_t> Digest, Point, Signature;
};

struct Fixtures
{
    Fixtures()
    {
        const auto message = ReadFixture("message.txt");
        for (int i = 0; i < kEcdsaCaseCount; ++i)
        {
            const std::string name = kEcdsaCases[i].Name;
            Ecdsa[i] = {Digest(kEcdsaCases[i].HashId, message), ReadFixture("ecdsa-" + name + ".pub"),
                        ReadFixture("ecdsa-" + name + ".sig")};
        }
        // The RSA signature covers the same message as the ECDSA ones, with the hash id of the
        // P-256 row, matching the EVP_sha256 given to OpenSSL.
        RsaDigest = Digest(5, message);
    }
    EcdsaFixture Ecdsa[kEcdsaCaseCount];
    std::vector<uint8_t> RsaDigest;
    std::vector<uint8_t> RsaModulus = ReadFixture("rsa-2048.n");
    std::vector<uint8_t> RsaSignature = ReadFixture("rsa-2048-sha256-pkcs1.sig");
};

// The files are read once, on the first call. The object then lives until the program ends, which
// lets OpensslVerifier keep references into it.
const Fixtures& GetFixtures()
{
    static const Fixtures fixtures;
    return fixtures;
}

// Seconds per verification of the OpenSSL runs, read by the library runs.
double g_opensslEcdsa[kEcdsaCaseCount] = {};
// Zero means no OpenSSL run has been timed yet; RunLibrary then leaves out its ratio.
double g_opensslRsa = 0;

// Builds a public key from the collected parameters. It takes over the builder and frees it on
// success and failure alike; the caller owns the returned key, which is null if any step failed.
EVP_PKEY* MakeOpensslKey(const char* type, OSSL_PARAM_BLD* build)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx) <= 0 ||
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    return key;
}

EVP_PKEY* OpensslEcKey(const char* group, const std::vector<uint8_t>& point)
{
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
    // The builder keeps only a pointer to the point's bytes until the parameters are made, so the
    // vector must outlive the MakeOpensslKey call.
    OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    return MakeOpensslKey("EC", build);
}

EVP_PKEY* OpensslRsaKey(const std::vector<uint8_t>& modulus)
{
    BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = BN_new();
    // 65537 is 0x010001, the same exponent that MakeLibraryRsa passes as the bytes 01 00 01.
    BN_set_word(e, 65537);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    EVP_PKEY* key = MakeOpensslKey("RSA", build);
    // The numbers may be freed only now, because the builder refers to them until MakeOpensslKey
    // has turned them into parameters.
    BN_free(n);
    BN_free(e);
    return key;
}

/// One verification context of OpenSSL for a key, hash and signature.
class OpensslVerifier
{
public:
    // Takes ownership of the key but holds only references to the digest and signature, which must
    // outlive the verifier. A null key leads to a null context.
    OpensslVerifier(EVP_PKEY* key, const EVP_MD* md, const std::vector<uint8_t>& digest,
                    const std::vector<uint8_t>& signature)
        : Key(key),
          Context(key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr),
          Digest(digest),
          Signature(signature)
    {
        // A failed set-up is folded into the null context, so IsReady covers both a bad key and a
        // rejected hash.
        if (Context &&
            (EVP_PKEY_verify_init(Context) <= 0 || EVP_PKEY_CTX_set_signature_md(Context, md) <= 0))
        {
            EVP_PKEY_CTX_free(Context);
            Context = nullptr;
        }
    }
    ~OpensslVerifier()
    {
        EVP_PKEY_CTX_free(Context);
        EVP_PKEY_free(Key);
    }
    // Copying would free the key and context twice. The factory functions can still return a
    // verifier by value, since the returned temporary is built directly in place.
    OpensslVerifier(const OpensslVerifier&) = delete;
    OpensslVerifier& operator=(const OpensslVerifier&) = delete;

    bool IsReady() const { return Context != nullptr; }
    bool Verify() const
    {
        // OpenSSL returns 1 for a valid signature, 0 for a mismatch and a negative number for
        // other errors, so comparing with 1 keeps an error from counting as success.
        return EVP_PKEY_verify(Context, Signature.data(), Signature.size(), Digest.data(), Digest.size()) ==
               1;
    }

private:
    EVP_PKEY* Key;
    EVP_PKEY_CTX* Context;
    const std::vector<uint8_t>& Digest;
    const std::vector<uint8_t>& Signature;
};

/// The library's deformatter with a digest and signature.
class LibraryVerifier
{
public:
    // The digest and signature are converted once here, so the timed loop measures verification
    // without the conversions.
    LibraryVerifier(std::unique_ptr<AsymmetricSignatureDeformatter> deformatter,
                    const std::vector<uint8_t>& digest, const std::vector<uint8_t>& signature)
        : Deformatter(std::move(deformatter)), Digest(ToByteArray(digest)), Signature(ToByteArray(signature))
    {
    }
    bool Verify() const { return Deformatter->VerifySignature(Digest, Signature); }

private:
    std::unique_ptr<AsymmetricSignatureDeformatter> Deformatter;
    ByteArray Digest;
    ByteArray Signature;
};

// Takes an index into kEcdsaCases. Key failures are not reported here; they show up through
// IsReady in the run functions.
OpensslVerifier MakeOpensslEcdsa(int curve)
{
    const EcdsaFixture& f = GetFixtures().Ecdsa[curve];
    return OpensslVerifier(OpensslEcKey(kEcdsaCases[curve].Group, f.Point), kEcdsaCases[curve].Md(), f.Digest,
                           f.Signature);
}

LibraryVerifier MakeLibraryEcdsa(int curve)
{
    const EcdsaFixture& f = GetFixtures().Ecdsa[curve];
    auto key = MakeCounted<ECCDSA>(kEcdsaCases[curve].CurveType);
    key->ImportPublicKey(ToByteArray(f.Point));
    // The hash is not named to this deformatter, unlike the RSA one; only the finished digest is
    // passed.
    return LibraryVerifier(std::make_unique<ECCSignatureDeformatter>(CountedPtr<AsymmetricAlgorithm>(key)),
                           f.Digest, f.Signature);
}

OpensslVerifier MakeOpensslRsa()
{
    const auto& f = GetFixtures();
    return OpensslVerifier(OpensslRsaKey(f.RsaModulus), EVP_sha256(), f.RsaDigest, f.RsaSignature);
}

LibraryVerifier MakeLibraryRsa()
{
    const auto& f = GetFixtures();
    const std::vector<uint8_t> exponent = {0x01, 0x00, 0x01};
    auto key = ImportRsaPublicKey(ToByteArray(f.RsaModulus), ToByteArray(exponent));
    auto deformatter = std::make_unique<RSAPKCS1SignatureDeformatter>(CountedPtr<AsymmetricAlgorithm>(key));
    // A PKCS#1 v1.5 signature encodes which hash was used, so the deformatter needs the id as well
    // as the digest; 5 is the id RsaDigest was made with.
    deformatter->SetHashAlgorithm(5);
    return LibraryVerifier(std::move(deformatter), f.RsaDigest, f.RsaSignature);
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the whole loop with its own clock and stores the mean in perOp for the library run. For
// example, 2,000 verifications in 0.1 s give 0.00005 s. The framework may call a benchmark several
// times while choosing an iteration count, and each call overwrites the value, so the last one
// stays.
void RunOpenssl(benchmark::State& state, const OpensslVerifier& verifier, double& perOp)
{
    // Returning before the loop leaves perOp as it was, so a failed set-up does not store a time.
    if (!verifier.IsReady())
    {
        state.SkipWithError("OpenSSL key set-up failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    int64_t count = 0;
    for (auto _ : state)
    {
        if (!verifier.Verify())
            state.SkipWithError("OpenSSL verification failed");
        ++count;
    }
    perOp = SecondsSince(start) / static_cast<double>(count);
}

// Measures in the same way as RunOpenssl, so the loop overhead falls on both sides of the ratio.
// With 0.00006 s here against 0.00005 s for OpenSSL, the counter is 1.2.
void RunLibrary(benchmark::State& state, const LibraryVerifier& verifier, double opensslPerOp)
{
    const auto start = std::chrono::steady_clock::now();
    int64_t count = 0;
    for (auto _ : state)
    {
        if (!verifier.Verify())
            state.SkipWithError("verification failed");
        ++count;
    }
    const double perOp = SecondsSince(start) / static_cast<double>(count);
    // Without an earlier OpenSSL time, for instance when a filter selects only the library
    // benchmark, the counter is omitted rather than divided by zero.
    if (opensslPerOp > 0)
        state.counters["vs_openssl"] = perOp / opensslPerOp;
}

/// One OpenSSL and one library verification per iteration, each timed on
/// its own: on a shared machine both see the same load, so "vs_openssl" is
/// steadier than the ratio of two runs made one after the other.
void RunAlternating(benchmark::State& state, const OpensslVerifier& openssl, const LibraryVerifier& library)
{
    if (!openssl.IsReady())
    {
        state.SkipWithError("OpenSSL key set-up failed");
        return;
    }
    double opensslSeconds = 0, librarySeconds = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        const bool opensslOk = openssl.Verify();
        opensslSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const bool libraryOk = library.Verify();
        librarySeconds += SecondsSince(start);
        // The results are checked after both clocks have been read, so the check is in neither
        // time.
        if (!opensslOk || !libraryOk)
            state.SkipWithError("verification failed");
    }
    const double iterations = static_cast<double>(state.iterations());
    if (iterations > 0 && opensslSeconds > 0)
    {
        // Converts total seconds to microseconds per verification: 0.05 s over 1,000 iterations
        // gives 50.
        state.counters["openssl_us"] = 1e6 * opensslSeconds / iterations;
        state.counters["library_us"] = 1e6 * librarySeconds / iterations;
        // Both totals cover the same number of iterations, so their ratio needs no division by the
        // count.
        state.counters["vs_openssl"] = librarySeconds / opensslSeconds;
    }
}

void BM_Ecdsa_OpenSsl(benchmark::State& state, int curve)
{
    // The verifier is a temporary that lives until RunOpenssl returns; building the key is
    // therefore outside the timed loop, and it is released afterwards.
    RunOpenssl(state, MakeOpensslEcdsa(curve), g_opensslEcdsa[curve]);
}

void BM_Ecdsa_Library(benchmark::State& state, int curve)
{
    // The OpenSSL time is passed by value, so it must already have been stored when this benchmark
    // starts.
    RunLibrary(state, MakeLibraryEcdsa(curve), g_opensslEcdsa[curve]);
}

void BM_Ecdsa_Alternating(benchmark::State& state, int curve)
{
    RunAlternating(state, MakeOpensslEcdsa(curve), MakeLibraryEcdsa(curve));
}

void BM_Rsa2048_OpenSsl(benchmark::State& state)
{
    RunOpenssl(state, MakeOpensslRsa(), g_opensslRsa);
}

void BM_Rsa2048_Library(benchmark::State& state)
{
    RunLibrary(state, MakeLibraryRsa(), g_opensslRsa);
}

void BM_Rsa2048_Alternating(benchmark::State& state)
{
    // Uses only its own two timings, so unlike the library run it does not depend on an earlier
    // benchmark.
    RunAlternating(state, MakeOpensslRsa(), MakeLibraryRsa());
}

// OpenSSL first: each library run reads its time per verification.
BENCHMARK_CAPTURE(BM_Ecdsa_OpenSsl, P256, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ecdsa_Library, P256, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ecdsa_Alternating, P256, 0)->Unit(benchmark::kMicrosecond);
// The last macro argument is the row in kEcdsaCases and must agree with the curve in the name: 1
// is P-384.
BENCHMARK_CAPTURE(BM_Ecdsa_OpenSsl, P384, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ecdsa_Library, P384, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ecdsa_Alternating, P384, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ecdsa_OpenSsl, P521, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ecdsa_Library, P521, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ecdsa_Alternating, P521, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rsa2048_OpenSsl)->Unit(benchmark::kMicrosecond);
// Reads g_opensslRsa, so it has to stay registered after the OpenSSL run above.
BENCHMARK(BM_Rsa2048_Library)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rsa2048_Alternating)->Unit(benchmark::kMicrosecond);

}  // namespace
