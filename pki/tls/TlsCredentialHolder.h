#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/interfaces/TlsModule.h"

namespace Poco::Net
{

/// The certificate and key that a TLS context presents, loaded into the TLS
/// provider once, and the credential that came back.
class CTlsCredentialHolder
{
public:
    /// Credential format codes handed to the provider.
    static constexpr std::uint32_t kCertificatePem = 1;
    static constexpr std::uint32_t kKeyNone = 0;
    static constexpr std::uint32_t kKeyText = 2;
    static constexpr std::uint32_t kKeyDer = 3;

    /// `option` 1 asks for flags 0x400, 0 for none; `text` goes to the
    /// provider with every load.
    CTlsCredentialHolder(std::uint8_t option, std::string text);

    /// 0 until a load was attempted, then 1.
    std::int32_t IsLoaded() const { return m_loaded; }
    /// The provider's result code; the held credential becomes the one it
    /// returned (none on failure).
    std::uint32_t Load(Products::Common::TLS::IInstance& instance, const void* certificate,
                       std::size_t certificateLength, std::uint32_t certificateFormat, const void* key,
                       std::size_t keyLength, std::uint32_t keyFormat, const char16_t* reserved);
    /// A PEM certificate with its key: an unencrypted PKCS #8 PEM key goes
    /// over as its inner DER private key (format 3), any other key text
    /// unchanged (format 2), no key as format 0.
    std::uint32_t LoadCertificateAndKey(Products::Common::TLS::IInstance& instance, const void* certificate,
                                        std::size_t certificateLength, const void* key,
                                        std::size_t keyLength);
    /// Throws LorvSsl::LorvSslException "Credential handle is not
    /// initialized." (code 200) without a credential.
    Products::Common::TLS::ICredentialPtr GetHandle() const;

    std::uint32_t Flags() const { return m_flags; }

private:
    Products::Common::TLS::ICredentialPtr m_handle;
    std::uint32_t m_flags;
    std::string m_text;
    std::int32_t m_loaded = 0;
};

}  // namespace Poco::Net
