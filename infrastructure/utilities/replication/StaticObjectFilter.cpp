/*
 * Keeps two fixed sets of object type numbers, those known and those that may replicate, in one
 * shared instance filled by its constructor and only read afterwards.
 */
#include "infrastructure/utilities/replication/StaticObjectFilter.h"

#include <stdexcept>

namespace Brix::Common::Replication
{

namespace
{
// Built during static initialisation, before any module starts.
const CStaticObjectFilter& kInstance = CStaticObjectFilter::Instance();
}  // namespace

const CStaticObjectFilter& CStaticObjectFilter::Instance()
{
    // The language guarantees that a local static is constructed once, even when several threads
    // arrive together.
    static const CStaticObjectFilter instance;
    return instance;
}

CStaticObjectFilter::CStaticObjectFilter()
{
    m_registeredTypes.max_load_factor(1.0f);
    m_allowedTypes.max_load_factor(1.0f);
    // Certificate-authority certificates, revoked certificates and dynamic
    // group templates are known but never replicate.
    for (const std::int32_t type : {30, 32, 71})
        m_registeredTypes.insert(type);
    for (const std::int32_t type : {10, 50, 53, 52, 51, 70, 80, 83, 82, 81, 110})
        AddAllowed(type);
}

// Inserting into both sets keeps the allowed types a subset of the registered ones.
void CStaticObjectFilter::AddAllowed(std::int32_t type)
{
    m_registeredTypes.insert(type);
    m_allowedTypes.insert(type);
}

bool CStaticObjectFilter::IsRegistered(std::int32_t type) const
{
    return m_registeredTypes.count(type) != 0;
}

bool CStaticObjectFilter::IsAllowed(std::int32_t type) const
{
    // An unknown type is an error and not a plain refusal: 10 gives true, 30 gives false and 31
    // throws.
    if (!IsRegistered(type))
        throw std::runtime_error("CStaticObjectFilter: Relation is not registered");
    return m_allowedTypes.count(type) != 0;
}

const CStaticObjectFilter::Types& CStaticObjectFilter::GetTypes(bool allowed) const
{
    return allowed ? m_allowedTypes : m_registeredTypes;
}

}  // namespace Brix::Common::Replication
