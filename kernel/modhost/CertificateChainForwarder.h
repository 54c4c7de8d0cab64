#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernel/interfaces/PushNotificationService.h"

namespace Brix::Kernel::Common
{

/// Hands the native modules' certificate-chain checks to the
/// push-notification service, which it holds only weakly: once that
/// resource is gone, every check answers 0 without a call.
class CCertificateChainForwarder
{
public:
    explicit CCertificateChainForwarder(
        std::weak_ptr<::Brix::Common::Kernel::IPushNotificationServiceResource> service);

    std::uint32_t operator()(const std::uint8_t* chain, std::size_t length, std::uint32_t flags,
                             const char* hostName, std::uint32_t* verdict) const;

private:
    std::weak_ptr<::Brix::Common::Kernel::IPushNotificationServiceResource> m_service;
};

}  // namespace Brix::Kernel::Common
