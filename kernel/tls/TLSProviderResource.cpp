/*
 * Gives callers access to one TLS instance and turns a stored certificate record into a
 * credential. CreateCertificateCredential decodes the key and then the certificate before it calls
 * the instance, so a text that fails to decode throws before the instance is asked for anything.
 */
#include "kernel/tls/TLSProviderResource.h"

#include "infrastructure/utilities/base64/Base64.h"

namespace Brix::Kernel::Common
{

TLSProviderResource::TLSProviderResource(Products::Common::TLS::IInstancePtr instance)
    : m_instance(std::move(instance))
{
}

Brix::Common::Kernel::ResourceType TLSProviderResource::GetResourceType() const
{
    return Brix::Common::Kernel::ResourceType::TLSProvider;
}

Products::Common::TLS::IInstancePtr TLSProviderResource::GetInstance() const
{
    return m_instance;
}

Products::Common::TLS::CredentialResult TLSProviderResource::CreateCertificateCredential(
    const Brix::Common::Kernel::TlsCertificateRecord& record, const char* profile, std::uint32_t flags) const
{
    const auto decode = [](const std::string& text)
    { return text.empty() ? std::string() : Brix::Common::Library::DecodeBase64(text); };
    const std::string key = decode(record.key);
    const std::string certificate = decode(record.certificate);
    // A missing text goes on as a null pointer with size 0. The pointers lead into the decoded
    // strings above, which have to outlive the call.
    const auto bytes = [](const std::string& decoded) { return decoded.empty() ? nullptr : decoded.data(); };
    return GetInstance()->CreateProfileCredential(
        bytes(certificate), certificate.size(), static_cast<std::uint32_t>(record.certificateType),
        bytes(key), key.size(), static_cast<std::uint32_t>(record.keyType), record.password.c_str(), profile,
        flags);
}

}  // namespace Brix::Kernel::Common
