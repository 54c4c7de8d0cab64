#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <Poco/RefCountedObject.h>

#include "kernel/interfaces/TLSProviderResource.h"
#include "pki/tls/TlsCredentialHolder.h"

namespace Poco::Net
{

/// The TLS settings shared by the sockets of one user: the TLS provider,
/// the usage (1 server, anything else client), optional credentials and one
/// option. Reference counted.
class CLorvSslContext : public Poco::RefCountedObject
{
public:
    /// Throws NetException "Empty server credentials, unable to continue."
    /// for a server without certificate or key, "Only one of the pair:
    /// 'Certificate', 'Private Key' was set." for a client with one of them,
    /// "Cannot load credentials: <code>" when the provider refuses them.
    CLorvSslContext(std::shared_ptr<Brix::Common::Kernel::ITLSProviderResource> provider, std::int32_t usage,
                    const std::string& certificate, const std::string& privateKey, std::int32_t option,
                    const std::string& text);

    /// The credential the sockets make their sessions from: the loaded one,
    /// else an anonymous client credential (flags 28, 1052 with the option).
    /// Throws LorvSsl::LorvSslException "Credential handle is not
    /// initialized." when the loaded one is missing.
    Products::Common::TLS::ICredentialPtr GetTlsInstance() const;

    std::int32_t Usage() const { return m_usage; }
    std::uint32_t LastChainStatus() const { return m_lastChainStatus; }
    void SetLastChainStatus(std::uint32_t status) { m_lastChainStatus = status; }

private:
    std::shared_ptr<Brix::Common::Kernel::ITLSProviderResource> m_provider;
    std::int32_t m_usage;
    CTlsCredentialHolder m_credentials;
    std::int32_t m_option;
    std::atomic<std::uint32_t> m_lastChainStatus{0};
};

}  // namespace Poco::Net
