/*
 * Edits the working copy's dynamic group templates and user data, and flags on the shared builder
 * what the commit has to deal with.
 */
#include <stdexcept>

#include "database/hierarchy/UniqueModifier.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CHierarchyMap::CUniqueModifier::AddDynamicGroupTemplate(
    const std::shared_ptr<CDynamicGroupTemplate>& groupTemplate)
{
    // A uuid already present keeps its stored template, and the throw comes before the flag is
    // set.
    if (!map->dynamicGroupTemplates.emplace(groupTemplate->uuid, groupTemplate).second)
        throw std::runtime_error("AddDynamicGroupTemplate: template already stored.");
    aclBuilder->templatesChanged = true;
}

void CHierarchyMap::CUniqueModifier::RemoveDynamicGroupTemplate(const Uuid& uuid)
{
    map->dynamicGroupTemplates.erase(uuid);
    aclBuilder->templatesChanged = true;
}

void CHierarchyMap::CUniqueModifier::UpdateUsers(const std::vector<std::shared_ptr<CUser>>& users)
{
    // The flags follow the replacement, so they stay unset if it throws.
    map->SetUsers(users);
    MarkSecurityChanged();
}

void CHierarchyMap::CUniqueModifier::MarkSecurityChanged()
{
    aclBuilder->rebuildAcl = true;
    aclBuilder->securityChanged = true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
