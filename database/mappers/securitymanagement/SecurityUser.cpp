/*
 * Answers questions about one console user by passing his uuid to the shared user security.
 * Granted rights arrive there as records with three flags; GetDirectAccessRights drops repeated
 * records, looks up a home group for each one left and flattens it into one entry per flag.
 * GetAccessRights is the short form of that call and discards the effective lists.
 */
#include "database/mappers/securitymanagement/SecurityUser.h"

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "database/mappers/securitymanagement/BuiltInUuids.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using BuiltInUuids::kNoHomeGroup;

// Callers pass these numbers to IsAuthorized and get them back in each AccessRight, so both
// directions must keep the same meaning.
constexpr Brix::Common::Security::AccessType kRead = 0;
constexpr Brix::Common::Security::AccessType kUse = 1;
constexpr Brix::Common::Security::AccessType kWrite = 2;

/// What makes two granted rights the same: the permission set, the object
/// and the three flags.
std::string RightKey(const CUserSecurity::CRight& right)
{
    // Two uuid texts of 36 characters and three digits always give 75 characters, so the parts
    // need no separator. A right to read and use ends in "110".
    return boost::uuids::to_string(right.source) + boost::uuids::to_string(right.group) +
           (right.read ? "1" : "0") + (right.use ? "1" : "0") + (right.write ? "1" : "0");
}

}  // namespace

CSecurityManagementMapper::CUser::CUser(std::string uuid, std::string name,
                                        std::shared_ptr<CUserSecurity> userSecurity, bool domainUser,
                                        bool twoFactorEnabled)
    : m_uuid(std::move(uuid)),
      m_name(std::move(name)),
      m_userSecurity(std::move(userSecurity)),
      m_domainUser(domainUser),
      m_twoFactorEnabled(twoFactorEnabled)
{
}

bool CSecurityManagementMapper::CUser::IsAuthorized(const std::string& objectUuid,
                                                    Brix::Common::Security::AccessType accessType) const
{
    // The number becomes three flags: type 1 gives false, true, false.
    return m_userSecurity->IsUserAuthorized(m_uuid, objectUuid, accessType == kRead, accessType == kUse,
                                            accessType == kWrite);
}

void CSecurityManagementMapper::CUser::GetAccessRights(std::vector<AccessRight>& rights) const
{
    // Needed only to make the call; their content is dropped on return.
    std::vector<std::string> effectiveGroups;
    std::vector<std::string> effectiveAccessTypes;
    std::vector<CUserSecurity::CEffectiveRight> effectiveRights;
    GetDirectAccessRights(rights, false, effectiveGroups, effectiveAccessTypes, effectiveRights);
}

std::vector<std::vector<bool>> CSecurityManagementMapper::CUser::GetAccessRightsMatrix() const
{
    throw std::runtime_error("GetAccessRightsMatrix is not implemented");
}

bool CSecurityManagementMapper::CUser::IsInvalidated() const
{
    return !m_userSecurity->HasUser(m_uuid);
}

void CSecurityManagementMapper::CUser::GetDirectAccessRights(
    std::vector<AccessRight>& rights, bool withEffective, std::vector<std::string>& effectiveGroups,
    std::vector<std::string>& effectiveAccessTypes,
    std::vector<CUserSecurity::CEffectiveRight>& effectiveRights) const
{
    std::vector<CUserSecurity::CRight> granted;
    m_userSecurity->GetUserDirectAccessRights(m_uuid, granted, withEffective, effectiveGroups,
                                              effectiveAccessTypes, effectiveRights);
    std::unordered_set<std::string> seen;
    // Cleared after the fetch, so a fetch that throws leaves the caller's list as it was.
    rights.clear();
    for (const auto& right : granted)
    {
        // Records that differ in permission set or flags both pass, so the result can still name
        // the same object and access type twice.
        if (!seen.insert(RightKey(right)).second)
            continue;
        const std::string object = boost::uuids::to_string(right.group);
        std::string group = m_userSecurity->GetHomeGroup(m_uuid, object, std::nullopt, std::nullopt);
        if (group.empty())
            group = kNoHomeGroup;
        // A record with read and write gives two entries, types 0 and 2, with the same home group;
        // one without flags gives none.
        if (right.read)
            rights.push_back({object, kRead, group});
        if (right.use)
            rights.push_back({object, kUse, group});
        if (right.write)
            rights.push_back({object, kWrite, group});
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
