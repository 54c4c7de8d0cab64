#pragma once

#include <cstdint>
#include <string>

#include "kernel/interfaces/Resource.h"
#include "kernel/interfaces/TlsModule.h"

namespace Brix::Common::Kernel
{

/// A certificate record of the server settings: texts in Base64 (either may
/// be empty) and their type codes.
struct TlsCertificateRecord
{
    std::string password;
    std::string certificate;
    std::int32_t certificateType = 0;
    std::int32_t keyType = 0;
    std::string key;
};

/// The TLS module as the server modules see it (resource 12): the one
/// adapter instance of the process and a shortcut from a certificate record
/// to a credential. Safe on any thread.
class ITLSProviderResource : public IResource
{
public:
    virtual Products::Common::TLS::IInstancePtr GetInstance() const = 0;
    /// The adapter's result for the record's decoded certificate and key
    /// under `profile`. Throws std::runtime_error "DecodeBase64:
    /// decode_base64 failed to decode data" for a text that is not Base64.
    virtual Products::Common::TLS::CredentialResult CreateCertificateCredential(
        const TlsCertificateRecord& record, const char* profile, std::uint32_t flags) const = 0;
};

}  // namespace Brix::Common::Kernel
