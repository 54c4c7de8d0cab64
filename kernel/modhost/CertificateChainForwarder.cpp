/*
 * Forwards a certificate-chain check to the service if it still exists, by turning the weak
 * reference into an owning one for the length of the call.
 */
#include "kernel/modhost/CertificateChainForwarder.h"

namespace Brix::Kernel::Common
{

CCertificateChainForwarder::CCertificateChainForwarder(
    std::weak_ptr<::Brix::Common::Kernel::IPushNotificationServiceResource> service)
    : m_service(std::move(service))
{
}

std::uint32_t CCertificateChainForwarder::operator()(const std::uint8_t* chain, std::size_t length,
                                                     std::uint32_t flags, const char* hostName,
                                                     std::uint32_t* verdict) const
{
    const auto service = m_service.lock();
    if (!service)
    {
        // The verdict is not written on this path.
        return 0;
    }
    return service->VerifyCertificateChain(chain, length, flags, hostName, verdict);
}

}  // namespace Brix::Kernel::Common
