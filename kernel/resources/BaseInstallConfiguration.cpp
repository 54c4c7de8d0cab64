/*
 * Maps the product sub-name to a product type and then creates the platform install configuration,
 * to which most getters of the class forward. The microservice UUID is looked up separately, in
 * the environment first.
 */
#include "kernel/resources/BaseInstallConfiguration.h"

#include <stdexcept>

#include "infrastructure/installconfig/InstallConfigurationImpl.h"
#include "kernel/Environment.h"

namespace Brix::Kernel::Common
{

namespace
{

// Values of the schema enumeration Brix.Common.DataDefinition.Common.Product.
constexpr std::int32_t kProductAgent = 1;
constexpr std::int32_t kProductServer = 3;
constexpr std::int32_t kProductBrenvikServer = 7;

}  // namespace

CBaseInstallConfiguration::CBaseInstallConfiguration(const std::string& productName,
                                                     const std::string& productSubName, bool service,
                                                     const std::string& configFilePath)
{
    // A copy, because "QuorCServer" is passed to the platform as "Server" while the error text
    // still needs the name as given.
    std::string subName = productSubName;
    if (subName == "Agent")
    {
        m_productType = kProductAgent;
    }
    else if (subName == "Server")
    {
        m_productType = kProductServer;
    }
    else if (subName == "QuorCServer")
    {
        m_productType = kProductBrenvikServer;
        subName = "Server";
    }
    else
    {
        // Thrown before the platform object is created, so an unknown name never leads to a
        // configuration being read.
        throw std::runtime_error("Invalid product sub name: " + productSubName);
    }
    using Products::Common::Brix::InstallConfiguration::Platform::Unix::CInstallConfigurationImpl;
    m_platform = configFilePath.empty()
                     ? CInstallConfigurationImpl::Create(service, productName, subName)
                     : CInstallConfigurationImpl::Create(service, productName, subName, configFilePath);
}

std::string CBaseInstallConfiguration::GetMicroserviceUuid() const
{
    // Looked up on each call and returned as it stands, without a check of its format; the product
    // instance ID is the fallback.
    if (auto value = GetEnvironmentVariable("BRIX_MICROSERVICE_UUID"))
    {
        return *value;
    }
    return m_platform->GetProductInstanceID();
}

}  // namespace Brix::Kernel::Common
