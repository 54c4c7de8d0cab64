#pragma once

#include <memory>
#include <string>

#include "kernel/interfaces/TlsModule.h"
#include "pki/tls/CertVerifyContext.h"

namespace Products::Common::Brix::SSLStream
{

/// What a TLS stream tells its credentials: the peer's name (a client's
/// target, empty for none) and the stream's own chain verifier (may be
/// null).
struct LorvSSLStreamSettings
{
    std::string targetName;
    std::shared_ptr<LorvSsl::CertVerifyContext> verifier;
};

/// The TLS session of a stream and the check its engine calls back.
class CLorvSSLStreamState
{
public:
    /// The session; null before credentials made one.
    const Products::Common::TLS::IContextPtr& Session() const { return m_session; }

    /// The check of `verifier` for `host` that a new session calls back: the
    /// callback and its context (both null for a null verifier), and the
    /// object that keeps the context alive (hand it to Adopt).
    struct Check
    {
        Products::Common::TLS::VerifyCallback callback = nullptr;
        void* context = nullptr;
        std::shared_ptr<void> keeper;
    };
    static Check MakeCheck(std::shared_ptr<LorvSsl::CertVerifyContext> verifier, std::string host);
    /// Makes the stream's client or server session from `credential` with
    /// the stream's verifier, else `fallback`, and keeps it. The provider's
    /// status comes back as the result.
    std::uint32_t CreateSession(Products::Common::TLS::ICredential& credential, bool server,
                                const LorvSSLStreamSettings& stream,
                                const std::shared_ptr<LorvSsl::CertVerifyContext>& fallback);
    /// Keeps `session` and its check, replacing the previous pair.
    void Adopt(Products::Common::TLS::IContextPtr session, Check check)
    {
        m_session = std::move(session);
        m_check = std::move(check.keeper);
    }

private:
    static int __attribute__((ms_abi))
    Verify(const void* chain, std::uint32_t size, void* check, int reserved);

    // Declared first: the session that calls back is released before it.
    std::shared_ptr<void> m_check;
    Products::Common::TLS::IContextPtr m_session;
};

}  // namespace Products::Common::Brix::SSLStream
