/*
 * Judges client certificates for gRPC handshakes on a bounded pool, so that a slow answer from the
 * security module does not hold up the thread calling Verify. Verify builds the chain blob, posts
 * Check and returns false; Check asks the interceptor on a worker and answers the job. Until then
 * the job is listed in m_pending under the request's address, where Cancel and the destructor can
 * find it. When the pool has no room, the handshake is refused at once.
 */
#include "network/tlslayer/CertificateVerifier.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_credentials_options.h>

#include <exception>

#include "kernel/interfaces/PrometheusMetrics.h"
#include "network/grpc-framework/FrameworkLog.h"

namespace Brix::NetworkGrpc::Common::TLSLayer
{

namespace
{
// A rejected chain, unreadable PEM and a full pool all look the same to the peer; the log tells
// them apart.
grpc::Status Refusal()
{
    return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Certificate validation failed");
}
}  // namespace

CCertificateVerifier::CCertificateVerifier(
    std::shared_ptr<CCertificateValidationInterceptor> interceptor,
    Brix::Common::DataDefinition::Network::Connection listening, CertificateCheckLimits limits,
    const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& metrics)
    : m_interceptor(std::move(interceptor)), m_listening(std::move(listening))
{
    if (metrics)
        m_registry = metrics->GetRegistry();
    // The counter is made at once, so the metric is listed at zero from the
    // start.
    if (m_registry)
        m_rejected =
            &m_registry->AddCounterFamily<std::uint64_t>(kCertificateChecksRejectedMetric, "", {}).Add({});
    m_pool = std::make_unique<CCertificateCheckPool>(limits.threads, limits.queueLength);
}

CCertificateVerifier::~CCertificateVerifier()
{
    // Joins the running checks; the queued ones are dropped and answered
    // here, so no handshake waits for ever.
    m_pool.reset();
    std::map<const void*, std::shared_ptr<Job>> pending;
    {
        std::lock_guard lock(m_mutex);
        pending.swap(m_pending);
    }
    for (const auto& [key, job] : pending)
        job->Answer(grpc::Status(grpc::StatusCode::CANCELLED, "Certificate verification cancelled"));
}

// Returning true means the verdict is in `syncStatus` and the callback is not used; returning
// false promises that the callback will deliver it later.
bool CCertificateVerifier::Verify(grpc::experimental::TlsCustomVerificationCheckRequest* request,
                                  std::function<void(grpc::Status)> callback, grpc::Status* syncStatus)
{
    // The server side's full chain leaves the leaf out; a peer whose chain
    // its own side could not complete sends the leaf alone.
    const auto leaf = request->peer_cert();
    const auto full = request->peer_cert_full_chain();
    if (leaf.empty())
    {
        *syncStatus = grpc::Status::OK;
        return true;
    }
    std::string chain;
    try
    {
        chain =
            MakePeerChainBlob(std::string(leaf.data(), leaf.size()), std::string(full.data(), full.size()));
    }
    catch (const std::exception& error)
    {
        Brix::Microservices::Grpc::GetGrpcLogger()->error("VerifyCertificate: {}", error.what());
        *syncStatus = Refusal();
        return true;
    }
    // Shared between the queued task and m_pending, so the job stays alive for whichever of them
    // still needs it.
    auto job = std::make_shared<Job>();
    job->callback = std::move(callback);
    const void* key = request;
    {
        // Queued and listed under one lock: a check that ends at once still
        // finds its entry to remove.
        std::lock_guard lock(m_mutex);
        // The pool's own mutex is taken inside m_mutex here. That cannot deadlock with Forget,
        // because workers run their tasks without holding the pool's mutex.
        if (m_pool->TryPost([this, job, key, chain = std::move(chain)] { Check(job, key, chain); }))
        {
            m_pending[key] = job;
            // An accepted task ends the run of refusals, so the next one is logged again.
            m_rejecting = false;
            return false;
        }
    }
    CountRejection();
    *syncStatus = Refusal();
    return true;
}

void CCertificateVerifier::Check(const std::shared_ptr<Job>& job, const void* key, const std::string& chain)
{
    // A handshake cancelled while it waited needs no judgement.
    if (job->answered.load())
        return;
    // Stays false when the interceptor throws, so a failed check ends in a refusal.
    bool accepted = false;
    try
    {
        accepted = m_interceptor->VerifyCertificate(m_listening, chain);
    }
    catch (const std::exception& error)
    {
        Brix::Microservices::Grpc::GetGrpcLogger()->error("VerifyCertificate: {}", error.what());
    }
    catch (...)
    {
        Brix::Microservices::Grpc::GetGrpcLogger()->error("VerifyCertificate: unknown exception");
    }
    // Delisted before answering, so that a late Cancel finds no entry and the request's address is
    // free for reuse once the handshake moves on.
    Forget(job, key);
    job->Answer(accepted ? grpc::Status::OK : Refusal());
}

void CCertificateVerifier::Forget(const std::shared_ptr<Job>& job, const void* key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_pending.find(key);
    // The address alone is not enough: after a Cancel a new request may sit at the same one, and
    // its entry must not be removed by the older check.
    if (found != m_pending.end() && found->second == job)
        m_pending.erase(found);
}

// Counts handshakes turned away by the pool, not chains judged bad. Three refusals in a row add 3
// to the counter but write one log line. The counter is absent when no metrics were given.
void CCertificateVerifier::CountRejection()
{
    if (m_rejected != nullptr)
        m_rejected->Increment();
    // One line per run of refusals, not one per handshake of a flood.
    if (!m_rejecting.exchange(true))
        Brix::Microservices::Grpc::GetGrpcLogger()->warn(
            "VerifyCertificate: every certificate check is busy and the queue is full, refusing handshakes");
}

void CCertificateVerifier::Cancel(grpc::experimental::TlsCustomVerificationCheckRequest* request)
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_pending.find(request);
        // No entry means that the check has already finished and answers by itself.
        if (found == m_pending.end())
            return;
        job = found->second;
        m_pending.erase(found);
    }
    // Answered after the lock is released, so that nothing the answer sets off runs under m_mutex.
    // The task itself stays in the pool's queue and keeps its place there until a worker picks it
    // up.
    job->Answer(grpc::Status(grpc::StatusCode::CANCELLED, "Certificate verification cancelled"));
}

std::shared_ptr<grpc::ServerCredentials> MakeBrixGrpcSslCredentials(
    const std::string& privateKeyPem, const std::string& certificateChainPem,
    std::shared_ptr<CCertificateValidationInterceptor> interceptor,
    const Brix::Common::DataDefinition::Network::Connection& listening, CertificateCheckLimits limits,
    const std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource>& metrics)
{
    // The key and chain are fixed for the life of these credentials; a renewed certificate needs
    // new ones.
    auto provider = std::make_shared<grpc::experimental::StaticDataCertificateProvider>(
        std::vector<grpc::experimental::IdentityKeyCertPair>{{privateKeyPem, certificateChainPem}});
    grpc::experimental::TlsServerCredentialsOptions options(provider);
    options.watch_identity_key_cert_pairs();
    options.set_identity_cert_name("");
    // gRPC asks the client for a certificate but does not check it against any root, which leaves
    // the judgement to the verifier set below.
    options.set_cert_request_type(GRPC_SSL_REQUEST_CLIENT_CERTIFICATE_BUT_DONT_VERIFY);
    options.set_certificate_verifier(
        grpc::experimental::ExternalCertificateVerifier::Create<CCertificateVerifier>(
            std::move(interceptor), listening, limits, metrics));
    return grpc::experimental::TlsServerCredentials(options);
}

}  // namespace Brix::NetworkGrpc::Common::TLSLayer
