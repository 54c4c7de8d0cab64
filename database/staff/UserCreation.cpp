#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "DataDefinition/Users/collisionhandling_proto.pb.h"
#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/staff/UniqueModifier.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Modifier = CStaffUserGroupHierarchy::CUniqueModifier;
namespace Users = Brix::Common::DataDefinition::Users;

std::int32_t Modifier::CreateUser(CTransactionWork& work, const std::string& actingUser, MemberPtr& user,
                                  std::int32_t collisionHandling, std::vector<std::string>& duplicates)
{
    // A record that carries a uuid with guard 0 is one that was never
    // registered: it is stored as an existing record.
    if (!user->uuid.is_nil() && user->guard != 0)
        throw std::runtime_error("CreateUser: user was already stored");
    const auto parent = hierarchy->groups.find(user->parentUuid);
    if (parent == hierarchy->groups.end())
        throw std::runtime_error("CreateUser: parent group not found");
    user->parentId = parent->second->id;
    duplicates.clear();

    MemberPtr existing;
    const auto group = hierarchy->usersByIdentity.find(user->parentUuid);
    if (group != hierarchy->usersByIdentity.end())
    {
        const auto same = group->second.find(IdentityOf(*user));
        if (same != group->second.end())
            existing = same->second;
    }
    if (existing && collisionHandling != Users::OVERWRITE)
    {
        duplicates.push_back(boost::uuids::to_string(existing->uuid));
        return Users::DUPLICITY_IN_GROUP;
    }
    if (existing)
    {
        // The existing user keeps its name, uuid and group and takes the new
        // description and the whole new data, its SID included.
        auto overwritten = std::make_shared<CStaffUser>(*existing);
        overwritten->data = user->data;
        overwritten->description = user->description;
        user = overwritten;
    }

    user->Store(work, actingUser, -1);
    // The tree keeps a record of its own, so that it holds what the database
    // now holds; an overwritten user's record takes the old one's place.
    const auto stored = std::make_shared<CStaffUser>(*user);
    hierarchy->AddUserPlaceholderCaching(stored);
    if (existing)
        hierarchy->EraseMember(existing->uuid);
    hierarchy->AddMember(stored);
    return Users::USER_ADDED;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
