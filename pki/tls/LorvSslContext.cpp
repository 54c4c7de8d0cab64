/*
 * Settles at construction whether sockets use a loaded certificate or an anonymous credential, and
 * hands out the matching one through GetTlsInstance. Credentials that are incomplete or refused
 * make the constructor throw, so no context exists with half of a pair.
 */
#include "pki/tls/LorvSslContext.h"

#include <Poco/Net/NetException.h>

namespace Poco::Net
{

CLorvSslContext::CLorvSslContext(std::shared_ptr<Brix::Common::Kernel::ITLSProviderResource> provider,
                                 std::int32_t usage, const std::string& certificate,
                                 const std::string& privateKey, std::int32_t option, const std::string& text)
    : m_provider(std::move(provider)),
      m_usage(usage),
      m_credentials(static_cast<std::uint8_t>(option), text),
      m_option(option)
{
    // Usage 1 needs both parts; other usages take both or neither. A client with a certificate but
    // an empty key fails the second test, and one with neither returns early and stays anonymous.
    if (m_usage == 1)
    {
        if (certificate.empty() || privateKey.empty())
        {
            throw NetException("Empty server credentials, unable to continue.");
        }
    }
    else if (certificate.empty() != privateKey.empty())
    {
        throw NetException("Only one of the pair: 'Certificate', 'Private Key' was set.");
    }
    else if (certificate.empty())
    {
        return;
    }
    const auto code =
        m_credentials.LoadCertificateAndKey(*m_provider->GetInstance(), certificate.data(),
                                            certificate.size(), privateKey.data(), privateKey.size());
    if (code != 0)
    {
        throw NetException("Cannot load credentials: " + std::to_string(code));
    }
}

Products::Common::TLS::ICredentialPtr CLorvSslContext::GetTlsInstance() const
{
    if (m_credentials.IsLoaded() != 0)
    {
        return m_credentials.GetHandle();
    }
    // Without a loaded pair, each call asks the provider for a new credential.
    constexpr std::uint32_t kInstanceFlags = 28;
    constexpr std::uint32_t kOptionFlag = 1024;
    return m_provider->GetInstance()->CreateAnonymousCredential(kInstanceFlags |
                                                                (m_option != 0 ? kOptionFlag : 0));
}

}  // namespace Poco::Net
