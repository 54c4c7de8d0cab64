// Agent chain verification through the security module on the bus
// (CVerifyUserRequest, as the agent endpoint's TLS layer sends it) with the
// module's cache cold (cleared before each request) and warm, against
// X509_verify_cert of OpenSSL on the same chain and authority in the same
// run. The module runs in a test kernel on an installed scratch database of
// the test server (BRIX_TEST_ODBC); the authority and the agent certificate
// are made by the module. "vs_openssl" is the request's time divided by the
// OpenSSL verification's (measured once at set-up).
#include <benchmark/benchmark.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/scheduler/TimeConversion.h"
#include "bench/BenchTraceLog.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "messages/catalogue/Security.h"
#include "network/tlslayer/CertificateValidationInterceptor.h"
#include "pki/certauthority/PemKeyAndChain.h"
#include "security/CertificateCache.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"

namespace
{

namespace Msg = Brix::Common::Message::Security;
namespace pt = boost::posix_time;
using Brix::Testing::CSecurityKernel;

// The validity begins a day before now, so a certificate is already valid when it is verified
// right after its creation. With 365 days the whole span is 366 days.
Brix::Common::DataDefinition::Security::CertificateAttributes Attributes(const std::string& commonName,
                                                                         int days)
{
    const auto now = pt::second_clock::universal_time();
    Brix::Common::DataDefinition::Security::CertificateAttributes attributes;
    attributes.set_countryname("");
    attributes.set_stateorprovincename("");
    attributes.set_localityname("");
    attributes.set_organizationname("");
    attributes.set_organizationalunitname("");
    attributes.set_commonname(commonName);
    *attributes.mutable_validfrom() = Brix::Scheduler::PtimeToUtcTime(now - pt::hours(24));
    *attributes.mutable_validto() = Brix::Scheduler::PtimeToUtcTime(now + pt::hours(24 * days));
    return attributes;
}

Brix::Common::DataDefinition::Common::Uuid Uuid(const std::string& text)
{
    Brix::Common::DataDefinition::Common::Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

// d2i_X509 advances the pointer it is given, so it gets a local one. It reads one certificate,
// ignores bytes after it and returns null if it cannot parse; the caller owns the result and must
// release it with X509_free.
X509* ReadDer(const std::string& der)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
}

/// The kernel with an authority and an agent certificate the module made,
/// the agent's chain as the TLS layer sends it and the same certificates for
/// OpenSSL.
struct CAgentChain
{
    // Each step needs the result of an earlier one: the authority's uuid for issuing the agent
    // certificate, that certificate's uuid for the export, and both certificates for the OpenSSL
    // store and the timing. An exception from any step leaves no usable object behind.
    CAgentChain()
    {
        Brix::Bench::StartTraceLog("brix-security-bench.log", 3);
        kernel.Start();
        administrator = kernel.ContextOf(CSecurityKernel::kAdministrator);

        // The authority is valid for 3650 days and the agent certificate for 365, so the issuer
        // outlives what it signs.
        auto authority = std::make_shared<Msg::CCreateCertificationAuthorityRequest>();
        authority->SetPassPhrase("bench authority");
        authority->SetCertificateAttributes(Attributes("Bench Authority", 3650));
        // The uuid text is copied into a string of its own, because the response it is read from
        // is released at the end of this statement.
        const std::string authorityUuid =
            std::as_const(
                *kernel.Ask<Msg::CCreateCertificationAuthorityResponse>(authority, administrator, 60))
                .GetIdentification()
                .uuid()
                .uuid();

        auto agent = std::make_shared<Msg::CCreatePeerCertificateAndPrivateKeyRequest>();
        agent->SetPassPhrase("bench agent");
        agent->SetCertificateAttributes(Attributes("bench agent", 365));
        Brix::Common::DataDefinition::Security::PeerCertificateCreationAttributes creation;
        *creation.mutable_certificationauthorityuuid() = Uuid(authorityUuid);
        // This must be the phrase the authority was created with. It is passed scrambled here,
        // whereas the creation request took it as plain text.
        creation.set_certificationauthoritypassphrase(
            Brix::Common::Library::XorScrambleString("bench authority", false));
        creation.set_product(Brix::Common::DataDefinition::Common::Product::AGENT);
        creation.set_host("127.0.0.1");
        agent->SetCreationAttributes(creation);
        const std::string agentUuid =
            std::as_const(
                *kernel.Ask<Msg::CCreatePeerCertificateAndPrivateKeyResponse>(agent, administrator, 60))
                .GetIdentification()
                .uuid()
                .uuid();

        auto exported = std::make_shared<Msg::CExportPeerCertificateAndPrivateKeyRequest>();
        exported->SetPeerCertificateUuid(Uuid(agentUuid));
        // The exported PFX is opened with the pass phrase given when the agent certificate was
        // created; the two must stay the same.
        const auto pem = Brix::Common::Library::CertificationAuthority::ConvertToPemKeyAndChain(
            std::as_const(
                *kernel.Ask<Msg::CExportPeerCertificateAndPrivateKeyResponse>(exported, administrator))
                .GetPfx(),
            "bench agent", 2);
        // The module's requests and the OpenSSL leaf both come from this one blob, so the two
        // verifications see the same certificate.
        const std::string blob = Brix::NetworkGrpc::Common::TLSLayer::MakeChainBlob(pem.chain);
        chain.assign(blob.begin(), blob.end());

        auto issuer = std::make_shared<Msg::CGetCertificateIssuerRequest>();
        issuer->SetCertificationAuthorityUuid(Uuid(authorityUuid));
        const std::string authorityDer =
            std::as_const(*kernel.Ask<Msg::CGetCertificateIssuerResponse>(issuer, administrator))
                .GetIssuerCertificate();
        authorityCertificate = ReadDer(authorityDer);
        // The leaf's DER begins after the first four bytes of the blob. Certificates that might
        // follow it are not read, since ReadDer stops after the first.
        leaf = ReadDer(std::string(blob.begin() + 4, blob.end()));
        if (!authorityCertificate || !leaf)
            throw std::runtime_error("the bench certificates cannot be read");
        // The store takes a reference of its own to the authority, so the destructor still has to
        // free the pointer held here.
        store = X509_STORE_new();
        X509_STORE_add_cert(store, authorityCertificate);
        // Needs the store and the leaf, so it comes after both are set. The result is the fixed
        // divisor of every "vs_openssl" figure.
        openSslSeconds = TimeOpenSsl();
        // The store's first verification loads what it keeps; not part of a
        // cold request.
        if (!VerifyOnTheBus())
            throw std::runtime_error("the module refuses the agent chain");
        // The check just made may have left the chain in the cache; clearing it lets the
        // benchmarks start from a known state.
        kernel.module->GetCertificateCache().Clear();
    }
    // Frees the OpenSSL objects only; the kernel is a member and is destroyed after this body.
    ~CAgentChain()
    {
        X509_STORE_free(store);
        X509_free(leaf);
        X509_free(authorityCertificate);
    }

    // A context serves one verification, so each call makes and frees its own, and that cost is
    // part of the OpenSSL figure. No untrusted certificates are passed, so the leaf must be issued
    // directly by the authority in the store. Anything but 1 counts as not verified, including the
    // negative error results.
    bool VerifyWithOpenSsl() const
    {
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, store, leaf, nullptr);
        const bool verified = X509_verify_cert(context) == 1;
        X509_STORE_CTX_free(context);
        return verified;
    }

    /// Seconds of one OpenSSL verification, averaged over a few hundred.
    double TimeOpenSsl() const
    {
        // A single verification is too short to time well, so the total is divided by the rounds:
        // 50 ms over 500 rounds gives 100 microseconds. The first failure throws, so a refused
        // chain never yields a time.
        constexpr int kRounds = 500;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i)
            if (!VerifyWithOpenSsl())
                throw std::runtime_error("OpenSSL does not verify the agent chain");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
    }

    /// Asks the module to verify the chain as the agent endpoint does.
    bool VerifyOnTheBus()
    {
        // The request is built anew on each call, so its construction is part of the measured
        // time. The chain stays the same, which is what lets a repeated request find the module's
        // cache warm.
        auto request = std::make_shared<Msg::CVerifyUserRequest>();
        request->SetCertificate(chain);
        Brix::Common::DataDefinition::Network::Connection connection;
        connection.set_host("127.0.0.1");
        request->SetConnectionSpecifiedOnConnect(connection);
        request->SetUseSpecifiedConnection(1);
        request->SetSkipHostNameCheck(true);
        return std::as_const(*kernel.Ask<Msg::CVerifyUserResponse>(request, administrator)).GetIsVerified();
    }

    CSecurityKernel kernel;
    Brix::Common::Security::CUserContextPtr administrator;
    std::vector<std::uint8_t> chain;
    // These three are owned here as raw pointers and released in the destructor.
    X509* authorityCertificate = nullptr;
    X509* leaf = nullptr;
    X509_STORE* store = nullptr;
    double openSslSeconds = 0;
};

// Made by the first benchmark and stopped before the program ends, while
// everything the kernel's threads use still exists.
std::unique_ptr<CAgentChain> g_chain;

// Benchmarks call this before their loops, so the costly set-up is not timed, and a filter that
// selects none of them never builds the kernel. There is no locking, as the benchmarks here run on
// one thread.
CAgentChain& Chain()
{
    if (!g_chain)
        g_chain = std::make_unique<CAgentChain>();
    return *g_chain;
}

// Call it after the loop, when the iteration count is final. With 0.5 s over 1,000 iterations a
// request took 500 microseconds; against 100 microseconds for OpenSSL the ratio is 5.
void ReportRatio(benchmark::State& state, double seconds)
{
    state.counters["vs_openssl"] = seconds / static_cast<double>(state.iterations()) / Chain().openSslSeconds;
}

void BM_VerifyUserCold(benchmark::State& state)
{
    auto& chain = Chain();
    // The loop keeps its own sum because the ratio needs the elapsed time inside this function.
    double seconds = 0;
    for (auto _ : state)
    {
        // Clearing the cache is kept out of the benchmark's time, and the local clock starts only
        // after it too, so both figures cover the request alone.
        state.PauseTiming();
        chain.kernel.module->GetCertificateCache().Clear();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!chain.VerifyOnTheBus())
            state.SkipWithError("the module refused the agent chain");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportRatio(state, seconds);
}
BENCHMARK(BM_VerifyUserCold)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_VerifyUserWarm(benchmark::State& state)
{
    auto& chain = Chain();
    // This untimed request fills the cache. Without it the first iteration could be a cold one,
    // for example when this benchmark is run alone after the set-up has cleared the cache. Its
    // result is not needed, as the loop checks every answer.
    chain.VerifyOnTheBus();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!chain.VerifyOnTheBus())
            state.SkipWithError("the module refused the agent chain");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportRatio(state, seconds);
}
BENCHMARK(BM_VerifyUserWarm)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Gives OpenSSL a result line of its own. The ratios do not use it; they divide by the average
// taken at set-up, so they do not depend on this benchmark being selected.
void BM_OpenSslVerifyCert(benchmark::State& state)
{
    auto& chain = Chain();
    // DoNotOptimize keeps the otherwise unused result from being optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.VerifyWithOpenSsl());
}
BENCHMARK(BM_OpenSslVerifyCert)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// A main of its own instead of BENCHMARK_MAIN, because the kernel has to be stopped between the
// last benchmark and the end of the program.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Leaving here is possible without a clean-up, since no benchmark has run and the chain is not
    // built yet.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Left to static destruction, the kernel's threads could outlive other static objects they
    // use. The reset does nothing if no benchmark built the chain.
    g_chain.reset();
    benchmark::Shutdown();
    return 0;
}
