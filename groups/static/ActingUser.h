#pragma once
// The user in whose name a handler asks the groups store.
#include <string>

#include "kernel/module/security/UserContext.h"

namespace Brix::StaticGroups::Server
{

/// The uuid text of the calling thread's user; empty when the context has
/// no user.
inline std::string ActingUser()
{
    return Brix::Common::Security::CUserContext::GetCurrent()->GetUserUuid();
}

}  // namespace Brix::StaticGroups::Server
