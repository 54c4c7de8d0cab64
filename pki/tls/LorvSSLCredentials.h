#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/interfaces/TlsModule.h"
#include "pki/tls/LorvSSLCertificate.h"
#include "pki/tls/LorvSSLStreamState.h"

namespace Products::Common::Brix::SSLStream
{

/// What a TLS stream's credentials do for it: make the stream's client or
/// server session. Results are codes of the TLS error category.
class ILorvSSLCredentials
{
public:
    virtual ~ILorvSSLCredentials() = default;
    virtual bool IsInitialized() const = 0;
    virtual boost::system::error_code CreateClientContext(CLorvSSLStreamState& state,
                                                          const LorvSSLStreamSettings& stream) = 0;
    virtual boost::system::error_code CreateServerContext(CLorvSSLStreamState& state,
                                                          const LorvSSLStreamSettings& stream) = 0;
};

/// Credentials made from a certificate record through the TLS provider.
/// Holds the process-wide TLS initialisation for its whole life; every
/// operation is serialised, so one object may serve streams on several
/// threads.
class CLorvSSLCredentials final : public ILorvSSLCredentials, private boost::noncopyable
{
public:
    /// Throws std::runtime_error "SSL global init error: <code>" when the TLS
    /// library cannot be set up.
    CLorvSSLCredentials();
    ~CLorvSSLCredentials() override;

    /// Makes the credential once: a profile credential when `name` is not
    /// empty, else a plain one; 200 when one exists already.
    boost::system::error_code Initialize(Products::Common::TLS::IInstancePtr instance,
                                         const ILorvSSLCertificate& certificate,
                                         std::shared_ptr<LorvSsl::CertVerifyContext> verifier,
                                         const std::string& name);

    bool IsInitialized() const override;
    boost::system::error_code CreateClientContext(CLorvSSLStreamState& state,
                                                  const LorvSSLStreamSettings& stream) override;
    boost::system::error_code CreateServerContext(CLorvSSLStreamState& state,
                                                  const LorvSSLStreamSettings& stream) override;

private:
    boost::system::error_code Create(bool server, CLorvSSLStreamState& state,
                                     const LorvSSLStreamSettings& stream);

    mutable std::recursive_mutex m_mutex;
    Products::Common::TLS::IInstancePtr m_instance;
    std::shared_ptr<LorvSsl::CertVerifyContext> m_verifier;
    std::string m_name;
    Products::Common::TLS::ICredentialPtr m_context;
};

}  // namespace Products::Common::Brix::SSLStream
