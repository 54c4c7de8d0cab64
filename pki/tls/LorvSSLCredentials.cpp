/*
 * Turns a certificate record into one provider credential and makes client and server sessions
 * from it. Initialize must succeed first; afterwards CreateClientContext and CreateServerContext
 * both go through Create, which differs for them in one flag and leaves the building to the stream
 * state. The mutex guards the credential, the instance and the verifier, and the constructor and
 * destructor bracket their life with the global TLS setup.
 */
#include "pki/tls/LorvSSLCredentials.h"

#include "infrastructure/net/SslGlobalInit.h"
#include "infrastructure/platform/Charset.h"
#include "pki/tls/LorvSSLErrors.h"

namespace Products::Common::Brix::SSLStream
{

CLorvSSLCredentials::CLorvSSLCredentials()
{
    ::Brix::Tls::AcquireSslGlobalInit();
}

CLorvSSLCredentials::~CLorvSSLCredentials()
{
    // The credential goes first, then the instance that made it, and both before the global
    // release: left to themselves, members would be destroyed after it.
    m_context.reset();
    m_instance.reset();
    m_verifier.reset();
    ::Brix::Tls::ReleaseSslGlobalInit();
}

boost::system::error_code CLorvSSLCredentials::Initialize(
    Products::Common::TLS::IInstancePtr instance, const ILorvSSLCertificate& certificate,
    std::shared_ptr<LorvSsl::CertVerifyContext> verifier, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // The test looks at the credential alone, so a call that produced none can be repeated with
    // other input.
    if (m_context != nullptr)
    {
        return MakeLorvSSLError(Products::Common::TLS::kStatusInternalError);
    }
    m_instance = std::move(instance);
    m_verifier = std::move(verifier);
    m_name = name;
    // The getters return copies; holding them in locals keeps the pointers passed below valid
    // until the provider returns.
    const auto bytes = certificate.GetCertificate();
    const auto key = certificate.GetPrivateKey();
    const auto password = certificate.GetPassword();
    const auto certificateFormat = static_cast<std::uint32_t>(certificate.GetCertificateFormat());
    const auto keyFormat = static_cast<std::uint32_t>(certificate.GetPrivateKeyFormat());
    auto [status, context] =
        name.empty()
            ? m_instance->CreateCredential(bytes.data(), bytes.size(), certificateFormat, key.data(),
                                           key.size(), keyFormat, password.c_str(), nullptr, 0)
            : m_instance->CreateProfileCredential(bytes.data(), bytes.size(), certificateFormat, key.data(),
                                                  key.size(), keyFormat, password.c_str(), name.c_str(), 0);
    m_context = std::move(context);
    return MakeLorvSSLError(static_cast<int>(status));
}

bool CLorvSSLCredentials::IsInitialized() const
{
    std::lock_guard lock(m_mutex);
    return m_context != nullptr;
}

boost::system::error_code CLorvSSLCredentials::Create(bool server, CLorvSSLStreamState& state,
                                                      const LorvSSLStreamSettings& stream)
{
    std::lock_guard lock(m_mutex);
    if (m_context == nullptr)
    {
        return MakeLorvSSLError(205);
    }
    // The stream's own verifier takes precedence; m_verifier is the fallback.
    return MakeLorvSSLError(static_cast<int>(state.CreateSession(*m_context, server, stream, m_verifier)));
}

boost::system::error_code CLorvSSLCredentials::CreateClientContext(CLorvSSLStreamState& state,
                                                                   const LorvSSLStreamSettings& stream)
{
    return Create(false, state, stream);
}

boost::system::error_code CLorvSSLCredentials::CreateServerContext(CLorvSSLStreamState& state,
                                                                   const LorvSSLStreamSettings& stream)
{
    return Create(true, state, stream);
}

}  // namespace Products::Common::Brix::SSLStream
