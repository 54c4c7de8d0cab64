#pragma once

#include <memory>
#include <mutex>

#include "pki/tls/LorvSSLCredentials.h"

namespace Products::Common::Brix::SSLStream
{

/// Credentials without a certificate, for the client side only. Holds the
/// process-wide TLS initialisation for its whole life.
class CLorvLSSLAnonymousCredentials final : public ILorvSSLCredentials
{
public:
    /// Throws std::runtime_error "SSL global init error: <code>" when the TLS
    /// library cannot be set up.
    CLorvLSSLAnonymousCredentials();
    ~CLorvLSSLAnonymousCredentials() override;
    CLorvLSSLAnonymousCredentials(const CLorvLSSLAnonymousCredentials&) = delete;
    CLorvLSSLAnonymousCredentials& operator=(const CLorvLSSLAnonymousCredentials&) = delete;

    /// Takes the provider instance and the verifier of streams without one.
    void Initialize(Products::Common::TLS::IInstancePtr instance,
                    std::shared_ptr<LorvSsl::CertVerifyContext> verifier);

    bool IsInitialized() const override;
    boost::system::error_code CreateClientContext(CLorvSSLStreamState& state,
                                                  const LorvSSLStreamSettings& stream) override;
    /// 201: anonymous credentials cannot serve.
    boost::system::error_code CreateServerContext(CLorvSSLStreamState& state,
                                                  const LorvSSLStreamSettings& stream) override;

private:
    mutable std::recursive_mutex m_mutex;
    Products::Common::TLS::ICredentialPtr m_credential;
    std::shared_ptr<LorvSsl::CertVerifyContext> m_verifier;
    bool m_initialized = false;
};

}  // namespace Products::Common::Brix::SSLStream
