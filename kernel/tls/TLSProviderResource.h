#pragma once

#include "kernel/interfaces/TLSProviderResource.h"

namespace Brix::Kernel::Common
{

/// Resource 12: holds the process's one TLS adapter instance, fixed at
/// construction.
class TLSProviderResource final : public Brix::Common::Kernel::ITLSProviderResource
{
public:
    explicit TLSProviderResource(Products::Common::TLS::IInstancePtr instance);

    Brix::Common::Kernel::ResourceType GetResourceType() const override;
    Products::Common::TLS::IInstancePtr GetInstance() const override;
    /// Decodes the record's non-empty texts from Base64 (empty ones pass as
    /// no bytes) and makes a profile credential with the record's password.
    Products::Common::TLS::CredentialResult CreateCertificateCredential(
        const Brix::Common::Kernel::TlsCertificateRecord& record, const char* profile,
        std::uint32_t flags) const override;

private:
    const Products::Common::TLS::IInstancePtr m_instance;
};

}  // namespace Brix::Kernel::Common
