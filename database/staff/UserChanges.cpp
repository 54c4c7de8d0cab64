/*
 * Replaces or removes one staff user in the live tree while the modifier holds the lock. A change
 * is first checked against the identities in the target group; then the old entry goes, the row is
 * stored and a copy enters the tree. Removal only marks the record and updates memory, leaving the
 * store to the caller.
 */
#include <spdlog/spdlog.h>

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/staff/UniqueModifier.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr std::uint64_t kSameSidExists = 0x400000034;
constexpr std::uint64_t kSameNameExists = 0x400000023;

}  // namespace

using Modifier = CStaffUserGroupHierarchy::CUniqueModifier;

void Modifier::ModifyUser(CTransactionWork& work, const std::string& actingUser, std::int64_t versionGuard,
                          const MemberPtr& user, bool* stored)
{
    const auto current = hierarchy->members.find(user->uuid);
    if (current == hierarchy->members.end())
        throw std::runtime_error("ModifyUser: target user not found");
    // The parent id must match the parent uuid; while the group stays the same, the caller's
    // parentId is kept as given.
    if (user->parentUuid != current->second->parentUuid)
    {
        const auto target = hierarchy->groups.find(user->parentUuid);
        if (target == hierarchy->groups.end())
            throw std::runtime_error("ModifyUser: target group not found");
        user->parentId = target->second->id;
    }
    // Set before the identity check, so only a clash has to reverse it; the two throws above leave
    // the flag untouched.
    if (stored != nullptr)
        *stored = true;

    // The identity rule holds in the target group only; the user's own entry
    // is no clash.
    const auto group = hierarchy->usersByIdentity.find(user->parentUuid);
    if (group != hierarchy->usersByIdentity.end())
    {
        const auto same = group->second.find(IdentityOf(*user));
        if (same != group->second.end() && same->second->uuid != user->uuid)
        {
            if (stored != nullptr)
            {
                *stored = false;
                return;
            }
            if (hierarchy->logger)
                hierarchy->logger->error(
                    "ModifyUser: user with the same key already exists; In group - uuid: {}; Existing user - "
                    "uuid: {}, sid: {}, name: {}; New user - uuid: {}, sid: {}, name: {}",
                    boost::uuids::to_string(user->parentUuid), boost::uuids::to_string(same->second->uuid),
                    same->first.SID, same->first.name, boost::uuids::to_string(user->uuid), user->SID,
                    user->name);
            // The new user's SID picks the text: a filled one reports a SID clash, an empty one a
            // name clash.
            if (!user->SID.empty())
                throw Brix::Common::Module::CLocalizedException(
                    "ModifyUser: user with same SID already exists", kSameSidExists);
            throw Brix::Common::Module::CLocalizedException("ModifyUser: user with same name already exists",
                                                            kSameNameExists);
        }
    }

    // The old entry must go before the new one comes in, since the group, SID or name it is filed
    // under may differ. The refusals above leave the tree untouched.
    hierarchy->EraseMember(user->uuid);
    user->Store(work, actingUser, versionGuard);
    // The tree keeps a record of its own; the caller keeps `user`.
    const auto copy = std::make_shared<CStaffUser>(*user);
    hierarchy->AddUserPlaceholderCaching(copy);
    hierarchy->AddMember(copy);
}

void Modifier::RemoveUser(const MemberPtr& user)
{
    user->removed = true;
    hierarchy->userPlaceholders.erase(user->uuid);
    hierarchy->EraseMember(user->uuid);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
