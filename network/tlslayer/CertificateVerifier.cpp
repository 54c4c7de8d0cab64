#include "network/tlslayer/CertificateVerifier.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_credentials_options.h>

#include <exception>

#include "network/grpc-framework/FrameworkLog.h"

namespace Brix::NetworkGrpc::Common::TLSLayer
{

CCertificateVerifier::CCertificateVerifier(std::shared_ptr<CCertificateValidationInterceptor> interceptor,
                                           Brix::Common::DataDefinition::Network::Connection listening)
    : m_interceptor(std::move(interceptor)), m_listening(std::move(listening))
{
}

CCertificateVerifier::~CCertificateVerifier()
{
    std::list<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs.swap(m_jobs);
    }
    for (const auto& job : jobs)
        if (job->thread.joinable())
            job->thread.join();
}

void CCertificateVerifier::JoinFinished()
{
    std::list<std::shared_ptr<Job>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_jobs.begin(); it != m_jobs.end();)
        {
            if ((*it)->finished.load())
            {
                finished.push_back(*it);
                it = m_jobs.erase(it);
            }
            else
                ++it;
        }
    }
    for (const auto& job : finished)
        job->thread.join();
}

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
        *syncStatus = grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Certificate validation failed");
        return true;
    }
    JoinFinished();
    auto job = std::make_shared<Job>();
    job->callback = std::move(callback);
    const void* key = request;
    std::lock_guard lock(m_mutex);
    m_pending[key] = job;
    m_jobs.push_back(job);
    job->thread = std::thread(
        [this, job, key, chain = std::move(chain)]
        {
            const bool accepted = m_interceptor->VerifyCertificate(m_listening, chain);
            {
                std::lock_guard jobLock(m_mutex);
                const auto found = m_pending.find(key);
                if (found != m_pending.end() && found->second == job)
                    m_pending.erase(found);
            }
            job->Answer(
                accepted ? grpc::Status::OK
                         : grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Certificate validation failed"));
            job->finished = true;
        });
    return false;
}

void CCertificateVerifier::Cancel(grpc::experimental::TlsCustomVerificationCheckRequest* request)
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_pending.find(request);
        if (found == m_pending.end())
            return;
        job = found->second;
        m_pending.erase(found);
    }
    job->Answer(grpc::Status(grpc::StatusCode::CANCELLED, "Certificate verification cancelled"));
}

std::shared_ptr<grpc::ServerCredentials> MakeBrixGrpcSslCredentials(
    const std::string& privateKeyPem, const std::string& certificateChainPem,
    std::shared_ptr<CCertificateValidationInterceptor> interceptor,
    const Brix::Common::DataDefinition::Network::Connection& listening)
{
    auto provider = std::make_shared<grpc::experimental::StaticDataCertificateProvider>(
        std::vector<grpc::experimental::IdentityKeyCertPair>{{privateKeyPem, certificateChainPem}});
    grpc::experimental::TlsServerCredentialsOptions options(provider);
    options.watch_identity_key_cert_pairs();
    options.set_identity_cert_name("");
    options.set_cert_request_type(GRPC_SSL_REQUEST_CLIENT_CERTIFICATE_BUT_DONT_VERIFY);
    options.set_certificate_verifier(
        grpc::experimental::ExternalCertificateVerifier::Create<CCertificateVerifier>(std::move(interceptor),
                                                                                      listening));
    return grpc::experimental::TlsServerCredentials(options);
}

}  // namespace Brix::NetworkGrpc::Common::TLSLayer
