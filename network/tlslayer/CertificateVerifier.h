#pragma once

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/security/tls_certificate_verifier.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "kernel/metrics/Registry.h"
#include "network/tlslayer/CertificateCheckPool.h"
#include "network/tlslayer/CertificateValidationInterceptor.h"

namespace Brix::Common::Kernel
{
class IPrometheusMetricsResource;
}

namespace Brix::NetworkGrpc::Common::TLSLayer
{

/// How many presented chains are judged at once and how many more may wait
/// for a judge; a handshake beyond both is refused at once.
struct CertificateCheckLimits
{
    std::uint32_t threads = 8;
    std::uint32_t queueLength = 512;
};

/// The counter of handshakes refused because every judge was busy and the
/// queue was full.
inline constexpr const char* kCertificateChecksRejectedMetric =
    "quor_monitor_grpc_certificate_check_rejected_count";

/// gRPC's hook after a TLS handshake, around the interceptor: a peer without
/// a certificate passes (the calls check that themselves); a presented chain
/// is judged on one of a fixed set of threads, so a slow answer holds only
/// the handshakes waiting for it and never adds threads. When the threads
/// and their queue are full the handshake is refused (UNAUTHENTICATED) and
/// counted. Cancel answers CANCELLED at once.
class CCertificateVerifier : public grpc::experimental::ExternalCertificateVerifier
{
public:
    /// gRPC's verifier does not see the peer's address: the requests carry
    /// `listening` (the server's own host and port). Refusals are counted in
    /// the registry of `metrics` when there is one.
    CCertificateVerifier(
        std::shared_ptr<CCertificateValidationInterceptor> interceptor,
        Brix::Common::DataDefinition::Network::Connection listening, CertificateCheckLimits limits = {},
        const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& metrics = {});
    ~CCertificateVerifier() override;

    bool Verify(grpc::experimental::TlsCustomVerificationCheckRequest* request,
                std::function<void(grpc::Status)> callback, grpc::Status* syncStatus) override;
    void Cancel(grpc::experimental::TlsCustomVerificationCheckRequest* request) override;

private:
    struct Job
    {
        std::function<void(grpc::Status)> callback;
        std::atomic<bool> answered{false};
        void Answer(const grpc::Status& status)
        {
            if (!answered.exchange(true))
                callback(status);
        }
    };

    void Check(const std::shared_ptr<Job>& job, const void* key, const std::string& chain);
    void Forget(const std::shared_ptr<Job>& job, const void* key);
    void CountRejection();

    std::shared_ptr<CCertificateValidationInterceptor> m_interceptor;
    Brix::Common::DataDefinition::Network::Connection m_listening;
    std::shared_ptr<prometheus::Registry> m_registry;
    prometheus::Counter<std::uint64_t>* m_rejected = nullptr;
    std::atomic<bool> m_rejecting{false};
    std::mutex m_mutex;
    std::map<const void*, std::shared_ptr<Job>> m_pending;
    // Reset first by the destructor: its running checks use the members
    // above.
    std::unique_ptr<CCertificateCheckPool> m_pool;
};

/// Server credentials over TLS 1.2 and 1.3 with the PEM key and chain,
/// asking every client for a certificate without requiring one, and judging
/// presented ones through the interceptor within `limits`.
std::shared_ptr<grpc::ServerCredentials> MakeBrixGrpcSslCredentials(
    const std::string& privateKeyPem, const std::string& certificateChainPem,
    std::shared_ptr<CCertificateValidationInterceptor> interceptor,
    const Brix::Common::DataDefinition::Network::Connection& listening, CertificateCheckLimits limits = {},
    const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& metrics = {});

}  // namespace Brix::NetworkGrpc::Common::TLSLayer
