/*
 * Creates a stream's session together with the certificate check that the TLS engine calls back.
 * CreateSession picks the verifier, MakeCheck packs it with the host name behind a plain pointer,
 * and Verify unpacks that pointer when the engine calls.
 */
#include "pki/tls/LorvSSLStreamState.h"

namespace Products::Common::Brix::SSLStream
{

namespace
{

struct VerifierForHost
{
    std::shared_ptr<LorvSsl::CertVerifyContext> verifier;
    std::string host;
};

}  // namespace

CLorvSSLStreamState::Check CLorvSSLStreamState::MakeCheck(
    std::shared_ptr<LorvSsl::CertVerifyContext> verifier, std::string host)
{
    if (verifier == nullptr)
    {
        return {};
    }
    auto keeper = std::make_shared<VerifierForHost>(VerifierForHost{std::move(verifier), std::move(host)});
    // The raw pointer stays valid after the move below, because moving a shared_ptr leaves the
    // object where it is.
    void* context = keeper.get();
    return {&Verify, context, std::move(keeper)};
}

std::uint32_t CLorvSSLStreamState::CreateSession(Products::Common::TLS::ICredential& credential, bool server,
                                                 const LorvSSLStreamSettings& stream,
                                                 const std::shared_ptr<LorvSsl::CertVerifyContext>& fallback)
{
    auto check = MakeCheck(stream.verifier != nullptr ? stream.verifier : fallback, stream.targetName);
    auto [status, session] = server ? credential.CreateServerContext(check.callback, check.context)
                                    : credential.CreateClientContext(
                                          stream.targetName.empty() ? nullptr : stream.targetName.c_str(), 0,
                                          0, check.callback, check.context);
    if (status == 0)
    {
        // On failure the stream keeps its former session and check, and the new check dies with
        // this call.
        Adopt(std::move(session), std::move(check));
    }
    return status;
}

int CLorvSSLStreamState::Verify(const void* chain, std::uint32_t size, void* check, int)
{
    // The verifier is not null here, since MakeCheck installs no callback for a null one.
    const auto* settings = static_cast<const VerifierForHost*>(check);
    std::uint32_t status = 0;
    return settings->verifier->Verify(chain, size, &status, settings->host);
}

}  // namespace Products::Common::Brix::SSLStream
