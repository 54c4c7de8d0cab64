#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A source of access decisions for console users (the group hierarchy, the
/// staff user group hierarchy). What each argument means is the source's.
class CUserSecurity
{
public:
    virtual ~CUserSecurity() = default;

    virtual bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                                  bool write) = 0;
    virtual bool IsKnownUser(const std::string& user) = 0;
    /// The user's home group, empty when the source has none.
    virtual std::string GetHomeGroup(const std::string& user, std::optional<std::string> hint,
                                     std::int32_t first, bool second) = 0;
    /// Adds the user's directly granted rights to the output lists.
    virtual void GetUserDirectAccessRights(const std::string& user, std::vector<std::string>& rights,
                                           bool flag, const std::vector<std::string>& first,
                                           const std::vector<std::string>& second,
                                           std::vector<std::string>& details) = 0;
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
        for (std::size_t i = 0; i < m_members.size(); ++i)
            if (m_members[i]->IsUserAuthorized(user, object, read, use, write))
                return true;
        return false;
    }
    bool IsKnownUser(const std::string& user) override
    {
        for (std::size_t i = 0; i < m_members.size(); ++i)
            if (m_members[i]->IsKnownUser(user))
                return true;
        return false;
    }
    std::string GetHomeGroup(const std::string& user, std::optional<std::string> hint, std::int32_t first,
                             bool second) override
    {
        for (std::size_t i = 0; i < m_members.size(); ++i)
        {
            std::string group = m_members[i]->GetHomeGroup(user, hint, first, second);
            if (!group.empty())
                return group;
        }
        return {};
    }
    void GetUserDirectAccessRights(const std::string& user, std::vector<std::string>& rights, bool flag,
                                   const std::vector<std::string>& first,
                                   const std::vector<std::string>& second,
                                   std::vector<std::string>& details) override
    {
        for (std::size_t i = 0; i < m_members.size(); ++i)
            m_members[i]->GetUserDirectAccessRights(user, rights, flag, first, second, details);
    }

private:
    std::vector<std::shared_ptr<CUserSecurity>> m_members;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
