#pragma once

#include <cstdint>
#include <memory>

namespace Brix::Common::Kernel
{

/// The numbers under which the shared services sit in the resource
/// collection. Any signed 32-bit value is a valid key.
enum class ResourceType : std::int32_t
{
    Bus = 1,
    InstallConfiguration = 2,
    Logger = 3,
    IdGenerator = 4,
    Database = 5,
    StartupConfiguration = 6,
    Translator = 7,
    ConfigEngine = 8,
    ModuleManager = 9,
    ServerConfiguration = 10,
    PushNotificationService = 11,
    TLSProvider = 12,
    Metrics = 13,
    ApplicationServiceUtilities = 17,
};

/// A shared service of the process, stored in the resource collection under
/// the number it reports.
class IResource
{
public:
    virtual ~IResource() = default;

    virtual ResourceType GetResourceType() const = 0;
};

using IResourcePtr = std::shared_ptr<IResource>;

}  // namespace Brix::Common::Kernel
