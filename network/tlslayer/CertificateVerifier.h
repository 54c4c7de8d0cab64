#pragma once

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/security/tls_certificate_verifier.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "network/tlslayer/CertificateValidationInterceptor.h"

namespace Brix::NetworkGrpc::Common::TLSLayer
{

/// gRPC's hook after a TLS handshake, around the interceptor: a peer without
/// a certificate passes (the calls check that themselves); a presented chain
/// is judged on a thread of its own, so a slow answer holds only that
/// handshake. Cancel answers CANCELLED at once.
class CCertificateVerifier : public grpc::experimental::ExternalCertificateVerifier
{
public:
    /// gRPC's verifier does not see the peer's address: the requests carry
    /// `listening` (the server's own host and port).
    CCertificateVerifier(std::shared_ptr<CCertificateValidationInterceptor> interceptor,
                         Brix::Common::DataDefinition::Network::Connection listening);
    ~CCertificateVerifier() override;

    bool Verify(grpc::experimental::TlsCustomVerificationCheckRequest* request,
                std::function<void(grpc::Status)> callback, grpc::Status* syncStatus) override;
    void Cancel(grpc::experimental::TlsCustomVerificationCheckRequest* request) override;

private:
    struct Job
    {
        std::function<void(grpc::Status)> callback;
        std::atomic<bool> answered{false};
        std::atomic<bool> finished{false};
        std::thread thread;
        void Answer(const grpc::Status& status)
        {
            if (!answered.exchange(true))
                callback(status);
        }
    };

    void JoinFinished();

    std::shared_ptr<CCertificateValidationInterceptor> m_interceptor;
    Brix::Common::DataDefinition::Network::Connection m_listening;
    std::mutex m_mutex;
    std::map<const void*, std::shared_ptr<Job>> m_pending;
    std::list<std::shared_ptr<Job>> m_jobs;
};

/// Server credentials over TLS 1.2 and 1.3 with the PEM key and chain,
/// asking every client for a certificate without requiring one, and judging
/// presented ones through the interceptor.
std::shared_ptr<grpc::ServerCredentials> MakeBrixGrpcSslCredentials(
    const std::string& privateKeyPem, const std::string& certificateChainPem,
    std::shared_ptr<CCertificateValidationInterceptor> interceptor,
    const Brix::Common::DataDefinition::Network::Connection& listening);

}  // namespace Brix::NetworkGrpc::Common::TLSLayer
