#pragma once

#include <memory>
#include <string>

namespace Brix::Common::Library::Service
{
class CResourceCollection;
}

namespace Products::Common::Brix::CrashDump
{
class ICrashDumpHandler;
}

namespace Brix::Common::Kernel
{

using CResourceCollectionPtr = std::shared_ptr<Library::Service::CResourceCollection>;

/// A component of the server, driven by the kernel: initialise, start,
/// prepare to stop, stop. All life-cycle calls come from the kernel's thread.
class IModule
{
public:
    virtual ~IModule() = default;

    /// Takes the resources the module needs and subscribes its messages.
    virtual void Initialize(const CResourceCollectionPtr& resources) = 0;
    virtual void Start() = 0;
    /// Announces the coming stop; the module stops accepting new work.
    virtual void PrepareStop() = 0;
    /// Stops the module; without `force` it may refuse (returns false) while
    /// it still has work, with `force` it always stops.
    virtual bool Stop(bool force) = 0;
    /// The module's name as it appears in log lines.
    virtual std::string GetName() const = 0;
};

using IModulePtr = std::shared_ptr<IModule>;

/// The kernel's interface: a module that also prepares crash dumps while it
/// loads.
class IModuleWithCrashDump : public IModule
{
public:
    /// Prepares crash dumps, then initialises the module with `resources`.
    virtual void Load(const CResourceCollectionPtr& resources,
                      Products::Common::Brix::CrashDump::ICrashDumpHandler* crashDumpHandler) = 0;
};

}  // namespace Brix::Common::Kernel
