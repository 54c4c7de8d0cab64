#include "pki/tls/TlsCredentialHolder.h"

#include <optional>
#include <vector>

#include "infrastructure/platform/Charset.h"
#include "pki/certificates/PemDecode.h"
#include "pki/crypto/Asn1.h"
#include "pki/tls/LorvSslException.h"

namespace Poco::Net
{
namespace
{

constexpr char kBeginPkcs8[] = "-----BEGIN PRIVATE KEY-----";
constexpr std::uint8_t kOctetString = 4;

/// The content of the first OCTET STRING among the direct children of the
/// DER element in the key's unencrypted PKCS #8 PEM block, if there is one.
std::optional<std::vector<std::uint8_t>> InnerPrivateKey(const void* key, std::size_t length)
{
    const std::string text(static_cast<const char*>(key), length);
    const auto begin = text.find(kBeginPkcs8);
    if (begin == std::string::npos)
    {
        return std::nullopt;
    }
    // The begin line must end right after its marker.
    const auto after = begin + sizeof(kBeginPkcs8) - 1;
    if (text.compare(after, 1, "\n") != 0 && text.compare(after, 2, "\r\n") != 0)
    {
        return std::nullopt;
    }
    Brix::Pki::ByteArray input;
    Brix::Pki::ByteArray decoded;
    if (!input.Assign(static_cast<std::int64_t>(length), key) ||
        !Brix::Pki::PemDecode("PRIVATE KEY", input, decoded))
    {
        return std::nullopt;
    }
    Brix::Pki::ASN1 element;
    if (!element.Parse(decoded, false))
    {
        return std::nullopt;
    }
    const auto count = element.GetChildCount();
    for (std::int64_t i = 0; i < count; ++i)
    {
        auto* child = element.GetChild(i);
        if (child->GetTag() == kOctetString)
        {
            const auto& content = child->GetContent();
            const auto* bytes = content.Data();
            return std::vector<std::uint8_t>(bytes, bytes + content.Length());
        }
    }
    return std::nullopt;
}

}  // namespace

CTlsCredentialHolder::CTlsCredentialHolder(std::uint8_t option, std::string text)
    : m_flags(static_cast<std::uint32_t>(option) << 10), m_text(std::move(text))
{
}

std::uint32_t CTlsCredentialHolder::Load(Products::Common::TLS::IInstance& instance, const void* certificate,
                                         std::size_t certificateLength, std::uint32_t certificateFormat,
                                         const void* key, std::size_t keyLength, std::uint32_t keyFormat,
                                         const char16_t* reserved)
{
    m_loaded = 1;
    const auto text = Utf8ToUtf16String(m_text.c_str());
    auto [code, credential] =
        instance.CreateCredential(certificate, certificateLength, certificateFormat, key, keyLength,
                                  keyFormat, reserved, text.c_str(), m_flags);
    m_handle = std::move(credential);
    return code;
}

std::uint32_t CTlsCredentialHolder::LoadCertificateAndKey(Products::Common::TLS::IInstance& instance,
                                                          const void* certificate,
                                                          std::size_t certificateLength, const void* key,
                                                          std::size_t keyLength)
{
    if (keyLength == 0)
    {
        return Load(instance, certificate, certificateLength, kCertificatePem, nullptr, 0, kKeyNone, nullptr);
    }
    if (const auto inner = InnerPrivateKey(key, keyLength))
    {
        return Load(instance, certificate, certificateLength, kCertificatePem, inner->data(), inner->size(),
                    kKeyDer, nullptr);
    }
    return Load(instance, certificate, certificateLength, kCertificatePem, key, keyLength, kKeyText, nullptr);
}

Products::Common::TLS::ICredentialPtr CTlsCredentialHolder::GetHandle() const
{
    if (!m_handle)
    {
        throw LorvSsl::LorvSslException("Credential handle is not initialized.", 200);
    }
    return m_handle;
}

}  // namespace Poco::Net
