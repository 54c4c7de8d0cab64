#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "infrastructure/installconfig/InstallConfiguration.h"
#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Kernel
{

/// The install configuration as the server sees it: the platform's answers
/// plus the product type and the microservice identifier.
class IInstallConfiguration : public Products::Common::Brix::InstallConfiguration::IInstallConfiguration
{
public:
    /// A value of the schema enumeration Brix.Common.DataDefinition.Common.Product:
    /// AGENT (1), SERVER (3) or BRENVIK_SERVER (7).
    virtual std::int32_t GetProductType() const = 0;
    /// Always 0 for the server.
    virtual std::int32_t GetProductFlags() const = 0;
    /// BRIX_MICROSERVICE_UUID when set (even empty), else the product
    /// instance identifier.
    virtual std::string GetMicroserviceUuid() const = 0;
};

/// The install configuration as it sits in the resource collection (type 2).
class IInstallConfigurationResource : public IInstallConfiguration, public IResource
{
};

using IInstallConfigurationResourcePtr = std::shared_ptr<IInstallConfigurationResource>;

}  // namespace Brix::Common::Kernel
