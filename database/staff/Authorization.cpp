/*
 * Decides whether a console user may read or write a staff group or staff user, by walking down
 * the group tree from the groups the user holds rights on. The public check locks the hierarchy
 * and loads it when needed; the internal check and the CUniqueModifier methods do neither, so they
 * need a loaded hierarchy that nobody else changes meanwhile. A missing right yields false, or an
 * exception from AuthorizeUser, while an unknown console user throws in both.
 */
#include <boost/uuid/uuid_io.hpp>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/staff/UniqueModifier.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// One entry grants exactly what is asked: read and write together, or the
/// one flag asked alone; the use flag is not consulted and nothing is asked
/// of a request for neither.
bool Grants(const CUserSecurity::CRight& entry, bool read, bool write)
{
    // Has to come before the single-flag cases: an entry with read but no write fails a request
    // for both here, whereas the read case alone would grant it.
    if (read && write)
        return entry.read && entry.write;
    if (read)
        return entry.read;
    if (write)
        return entry.write;
    return false;
}

}  // namespace

bool CStaffUserGroupHierarchy::IsUserAuthorized(const std::string& user, const std::string& object, bool read,
                                                bool use, bool write)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    // Use is not looked up as a flag of its own: asking for use alone needs an entry with write,
    // and asking for read and use needs one with both.
    return IsUserAuthorizedClassicInternal(user, object, read, use || write);
}

bool CStaffUserGroupHierarchy::IsUserAuthorizedClassicInternal(const std::string& user,
                                                               const std::string& object, bool read,
                                                               bool write)
{
    const auto record = users.find(user);
    if (record == users.end())
        throw Brix::Common::Security::CSecurityException("IsUserAuthorizedClassicInternal: unknown user");
    // Groups match by their text, so only the canonical lower-case form
    // names one; a staff user is found by the parsed uuid in any spelling.
    const auto staffUser = members.find(ParseUuid(object));
    const MemberPtr target = staffUser == members.end() ? nullptr : staffUser->second;

    // Each entry is judged alone and flags are not added up: read on a parent group and write on
    // its child, held as two entries, do not grant both on the child.
    for (const auto& entry : record->second->groupRights)
    {
        if (!Grants(entry, read, write))
            continue;  // the entry grants nowhere what is asked
        if (boost::uuids::to_string(entry.group) == object)
            return true;
        // A right reaches every level below the entry's group. No visited set is kept, so the loop
        // relies on no group lying in its own subtree, which ModifyUserGroup enforces on a move.
        std::deque<Uuid> queue{entry.group};
        while (!queue.empty())
        {
            const Uuid group = queue.front();
            queue.pop_front();
            if (target)
            {
                const auto groupMembers = membersByGroup.find(group);
                if (groupMembers != membersByGroup.end() && groupMembers->second.count(target) != 0)
                    return true;
            }
            const auto [first, last] = childGroupsByParentUuid.equal_range(group);
            for (auto child = first; child != last; ++child)
            {
                if (boost::uuids::to_string(child->second->uuid) == object)
                    return true;
                queue.push_back(child->second->uuid);
            }
        }
    }
    return false;
}

bool CStaffUserGroupHierarchy::IsUserAuthorizedClassicInternal(const std::string& user,
                                                               const std::string& object)
{
    return IsUserAuthorizedClassicInternal(user, object, true, true);
}

bool CStaffUserGroupHierarchy::CUniqueModifier::IsUserAuthorized(const std::string& user,
                                                                 const std::string& object, bool read,
                                                                 bool write)
{
    return hierarchy->IsUserAuthorizedClassicInternal(user, object, read, write);
}

void CStaffUserGroupHierarchy::CUniqueModifier::AuthorizeUser(const std::string& user,
                                                              const std::string& object, bool read,
                                                              bool write)
{
    if (hierarchy->IsUserAuthorizedClassicInternal(user, object, read, write))
        return;
    // With neither flag asked, the check above fails for any known user and the text ends at
    // "for:".
    std::string text = "CStaffUserGroupHierarchy::CUniqueModifier::AuthorizeUser: User " + user +
                       " is not authorized to access object " + object + " for:";
    if (read)
        text += " read";
    if (write)
        text += " write";
    throw Brix::Common::Security::CSecurityException(text);
}

void CStaffUserGroupHierarchy::CUniqueModifier::GetGroupsForUserList(
    const std::vector<Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification>& list,
    std::set<std::string>& groups)
{
    // Groups are added to what the set already holds, and users sharing a group yield one entry.
    // An unknown user throws midway, leaving the groups of earlier users in the set.
    for (const auto& identification : list)
    {
        const auto user = hierarchy->members.find(ParseUuid(identification.uuid().uuid()));
        if (user == hierarchy->members.end())
            throw std::runtime_error("GetGroupsForUserList: User was not found");
        groups.insert(boost::uuids::to_string(user->second->parentUuid));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
