/*
 * Finds, adds and replaces shared resources in a map ordered by type number. The lookups use
 * lower_bound, so each must compare the key it found with the one it wants, and AddResource reuses
 * the position as its insertion hint.
 */
#include "kernel/ResourceCollection.h"

namespace Brix::Common::Library::Service
{

namespace
{

std::string Number(Common::Kernel::ResourceType type)
{
    return std::to_string(static_cast<std::int32_t>(type));
}

}  // namespace

CResourceCollection::IResourcePtr CResourceCollection::GetResource(ResourceType type) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_resources.lower_bound(type);
    // lower_bound gives the first key not below the wanted one: with types 1 and 5 stored, a
    // search for 3 stops at 5, which must not be returned.
    if (found == m_resources.end() || found->first != type)
    {
        throw std::invalid_argument("Resource type (" + Number(type) +
                                    ") was not found in the resource collection");
    }
    return found->second;
}

void CResourceCollection::AddResource(const IResourcePtr& resource, bool replace)
{
    std::lock_guard lock(m_lock);
    if (!resource)
    {
        throw std::invalid_argument("A null resource cannot be added to the resource collection");
    }
    const ResourceType type = resource->GetResourceType();
    const auto found = m_resources.lower_bound(type);
    if (found != m_resources.end() && found->first == type)
    {
        if (!replace)
        {
            throw std::invalid_argument("Resource type (" + Number(type) +
                                        ") already exists in the resource collection");
        }
        // Keep the previous resource alive until the new one is stored.
        IResourcePtr previous = resource;
        // After the swap `previous` holds the old resource and releases it with the mutex still
        // held, so a resource's destructor must not call back into the collection.
        found->second.swap(previous);
        return;
    }
    m_resources.emplace_hint(found, type, resource);
}

bool CResourceCollection::HasResource(ResourceType type) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_resources.lower_bound(type);
    return found != m_resources.end() && found->first == type;
}

void CResourceCollection::ThrowBadCast(ResourceType type)
{
    throw std::runtime_error("Bad cast in CResourceCollection to Resource of ResourceType: " + Number(type));
}

}  // namespace Brix::Common::Library::Service
