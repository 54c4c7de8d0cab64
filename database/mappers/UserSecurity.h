#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A source of access decisions for console users (the group hierarchy, the
/// staff user group hierarchy).
class CUserSecurity
{
public:
    /// One right on a group: where it comes from (a permission set, nil when
    /// none), the group, and the three flags.
    struct CRight
    {
        boost::uuids::uuid source{};
        boost::uuids::uuid group{};
        bool read = false;
        bool use = false;
        bool write = false;
    };

    /// One right a permission set grants on an access type in a group.
    struct CAccessTypeRight
    {
        boost::uuids::uuid group{};
        boost::uuids::uuid accessType{};
        bool read = false;
        bool use = false;
        bool write = false;
    };

    /// One access row as loaded: the permission set and either a group (the
    /// permission set applies there) or an access type (the permission set
    /// grants the flags on it).
    struct CAccessRow
    {
        boost::uuids::uuid permissionSet{};
        boost::uuids::uuid object{};
        bool read = false;
        bool use = false;
        bool write = false;
    };

    /// An effective (inherited) right: the access (0 read, 1 use, 2 write),
    /// the index of the access type or principal and the index of the group
    /// in the lists that accompany it.
    struct CEffectiveRight
    {
        std::int32_t access = 0;
        std::int32_t principalIndex = 0;
        std::int32_t groupIndex = 0;
    };

    /// The access data of one console user as the users loader builds it;
    /// `groupRights` and `accessTypeRights` are derived when the hierarchy
    /// takes the users.
    struct CUser
    {
        boost::uuids::uuid homeGroup{};
        boost::uuids::uuid userUuid{};
        std::vector<CAccessRow> accessRows;
        std::vector<CRight> groupRights;
        std::vector<CAccessTypeRight> accessTypeRights;
    };

    virtual ~CUserSecurity() = default;

    virtual bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                                  bool write) = 0;
    virtual bool HasUser(const std::string& user) = 0;
    /// The user's home group for an object of the optional access type,
    /// object type and subtype; empty when the source has none.
    virtual std::string GetHomeGroup(const std::string& user, const std::optional<std::string>& accessType,
                                     const std::optional<std::int32_t>& objectType,
                                     const std::optional<std::int32_t>& objectSubtype) = 0;
    /// Appends the user's directly granted rights and, with `withEffective`,
    /// the effective rights per group.
    virtual void GetUserDirectAccessRights(const std::string& user, std::vector<CRight>& directRights,
                                           bool withEffective, std::vector<std::string>& effectiveGroups,
                                           std::vector<std::string>& effectiveAccessTypes,
                                           std::vector<CEffectiveRight>& effectiveRights) = 0;
};

/// Asks its members in list order and combines their answers: authorised or
/// known when any member says so, the first non-empty home group, and the
/// direct rights of all members. Filled once before it is handed out and only
/// read afterwards, so it takes no lock; member errors pass through.
class CUserSecurityComposite : public CUserSecurity
{
public:
    void AddMember(std::shared_ptr<CUserSecurity> member) { m_members.push_back(std::move(member)); }
    std::size_t MemberCount() const { return m_members.size(); }

    bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                          bool write) override
    {
        for (const auto& member : m_members)
            if (member->IsUserAuthorized(user, object, read, use, write))
                return true;
        return false;
    }
    bool HasUser(const std::string& user) override
    {
        for (const auto& member : m_members)
            if (member->HasUser(user))
                return true;
        return false;
    }
    std::string GetHomeGroup(const std::string& user, const std::optional<std::string>& accessType,
                             const std::optional<std::int32_t>& objectType,
                             const std::optional<std::int32_t>& objectSubtype) override
    {
        for (const auto& member : m_members)
        {
            std::string group = member->GetHomeGroup(user, accessType, objectType, objectSubtype);
            if (!group.empty())
                return group;
        }
        return {};
    }
    void GetUserDirectAccessRights(const std::string& user, std::vector<CRight>& directRights,
                                   bool withEffective, std::vector<std::string>& effectiveGroups,
                                   std::vector<std::string>& effectiveAccessTypes,
                                   std::vector<CEffectiveRight>& effectiveRights) override
    {
        for (const auto& member : m_members)
            member->GetUserDirectAccessRights(user, directRights, withEffective, effectiveGroups,
                                              effectiveAccessTypes, effectiveRights);
    }

private:
    std::vector<std::shared_ptr<CUserSecurity>> m_members;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
