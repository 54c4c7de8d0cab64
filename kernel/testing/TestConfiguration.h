#pragma once

#include "kernel/interfaces/ServerConfiguration.h"

namespace Brix::Testing
{

/// A configuration resource under the server configuration's type that is
/// not a server configuration: modules see that a configuration exists and
/// find none of its settings.
class CTestConfiguration : public Brix::Common::Kernel::IConfigurationResource
{
public:
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::ServerConfiguration;
    }
};

}  // namespace Brix::Testing
