#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Library::Service
{

/// The process-wide set of shared services that the kernel hands to every
/// module, at most one per resource type. Resources are only ever added (or
/// replaced); callers get their own shared references. Every operation holds
/// the collection's mutex for its whole duration, so a resource's
/// GetResourceType must not call back into the collection.
class CResourceCollection
{
public:
    using ResourceType = Common::Kernel::ResourceType;
    using IResourcePtr = Common::Kernel::IResourcePtr;

    CResourceCollection() = default;
    CResourceCollection(const CResourceCollection&) = delete;
    CResourceCollection& operator=(const CResourceCollection&) = delete;
    virtual ~CResourceCollection() = default;

    /// The resource stored under `type`; throws std::invalid_argument
    /// "Resource type (<n>) was not found in the resource collection".
    virtual IResourcePtr GetResource(ResourceType type) const;
    /// Stores `resource` under the number it reports. An existing entry is
    /// overwritten with `replace`, and is an error (std::invalid_argument
    /// "Resource type (<n>) already exists in the resource collection")
    /// without it.
    virtual void AddResource(const IResourcePtr& resource, bool replace);
    /// True when a resource is stored under `type`; never throws.
    virtual bool HasResource(ResourceType type) const;

    /// The resource under `type` as the interface T. Throws like GetResource when it
    /// is absent, and std::runtime_error "Bad cast in CResourceCollection to
    /// Resource of ResourceType: <n>" when it is null or not a T.
    template <class T>
    std::shared_ptr<T> GetResourceAs(ResourceType type) const
    {
        auto typed = std::dynamic_pointer_cast<T>(GetResource(type));
        if (!typed)
        {
            ThrowBadCast(type);
        }
        return typed;
    }

    template <class T, ResourceType Type>
    std::shared_ptr<T> GetResourceAs() const
    {
        return GetResourceAs<T>(Type);
    }

private:
    [[noreturn]] static void ThrowBadCast(ResourceType type);

    mutable std::mutex m_lock;
    std::map<ResourceType, IResourcePtr> m_resources;
};

using CResourceCollectionPtr = std::shared_ptr<CResourceCollection>;

}  // namespace Brix::Common::Library::Service
