/*
 * Makes client TLS sessions that present no certificate. Initialize stores a provider credential
 * and a fallback verifier under the mutex, and CreateClientContext passes both to the stream
 * state, which builds and keeps the session. Until Initialize has obtained a credential, client
 * requests end with 205.
 */
#include "pki/tls/LorvLSSLAnonymousCredentials.h"

#include "infrastructure/net/SslGlobalInit.h"
#include "pki/tls/LorvSSLErrors.h"

namespace Products::Common::Brix::SSLStream
{

CLorvLSSLAnonymousCredentials::CLorvLSSLAnonymousCredentials()
{
    ::Brix::Tls::AcquireSslGlobalInit();
}

CLorvLSSLAnonymousCredentials::~CLorvLSSLAnonymousCredentials()
{
    // These go before the global release, because members are otherwise destroyed after the
    // destructor body, when the hold on the TLS library has been given up.
    m_credential.reset();
    m_verifier.reset();
    ::Brix::Tls::ReleaseSslGlobalInit();
}

void CLorvLSSLAnonymousCredentials::Initialize(Products::Common::TLS::IInstancePtr instance,
                                               std::shared_ptr<LorvSsl::CertVerifyContext> verifier)
{
    std::lock_guard lock(m_mutex);
    m_credential = instance->CreateAnonymousCredential(0);
    m_verifier = std::move(verifier);
    // A null credential from the provider leaves the object uninitialised.
    m_initialized = m_credential != nullptr;
}

bool CLorvLSSLAnonymousCredentials::IsInitialized() const
{
    std::lock_guard lock(m_mutex);
    return m_initialized;
}

boost::system::error_code CLorvLSSLAnonymousCredentials::CreateClientContext(
    CLorvSSLStreamState& state, const LorvSSLStreamSettings& stream)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
    {
        return MakeLorvSSLError(205);
    }
    return MakeLorvSSLError(static_cast<int>(state.CreateSession(*m_credential, false, stream, m_verifier)));
}

boost::system::error_code CLorvLSSLAnonymousCredentials::CreateServerContext(CLorvSSLStreamState&,
                                                                             const LorvSSLStreamSettings&)
{
    return MakeLorvSSLError(Products::Common::TLS::kStatusNotImplemented);
}

}  // namespace Products::Common::Brix::SSLStream
