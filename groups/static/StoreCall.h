#pragma once
// What a handler needs to ask the groups store: the store itself and the
// user in whose name it asks.
#include <memory>
#include <stdexcept>
#include <string>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::StaticGroups::Server
{

/// The uuid text of the calling thread's user; empty when the context has
/// no user.
inline std::string ActingUser()
{
    return Brix::Common::Security::CUserContext::GetCurrent()->GetUserUuid();
}

/// The module's groups store; fails the request when the database resource
/// gave none of that interface.
inline Brix::Common::Database::IStaticGroupsManagementMapper& Store(
    const std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper>& store)
{
    if (!store)
    {
        throw std::runtime_error("CServerStaticGroupsModule: the static groups store is not available");
    }
    return *store;
}

}  // namespace Brix::StaticGroups::Server
