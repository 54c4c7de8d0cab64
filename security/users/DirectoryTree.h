#pragma once
// The user-group tree that a directory synchronisation builds from the
// persons and containers of a directory: each container becomes a group
// under the group of its parent container, each person a user in the group
// of its parent; groups that hold no user anywhere below them are pruned.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/usergroups/UserGroupsManagementMapper.h"
#include "security/users/UsersModule.h"

namespace Brix::Users::Server
{

/// True when `value` is well-formed UTF-8 as the directory synchronisation
/// checks it: lead bytes with their continuation bytes, no encoded
/// surrogate, no sequence cut short.
bool IsValidDirectoryUtf8(std::string_view value);

/// One person or container read from the directory: its distinguished name
/// (UTF-8) and its attributes, names and values as bytes.
struct DirectoryEntry
{
    std::string distinguishedName;
    std::map<std::string, std::string> attributes;
};

class CDirectoryTree
{
public:
    using Item = Brix::Common::Database::IUserGroupsManagementMapper::CSynchronizationItem;
    using User = Brix::Common::Database::IUserGroupsManagementMapper::CSynchronizationItemUser;
    using Group = Brix::Common::Database::IUserGroupsManagementMapper::CSynchronizationItemGroup;
    using Items = Brix::Common::Database::IUserGroupsManagementMapper::SynchronizationItems;
    using Settings = CUsersModule::SynchronizationSettings;

    /// The root group stands for `containerPath`.
    CDirectoryTree(const std::string& containerPath, const Settings& settings,
                   CUsersModule::PlaceholderSetterPtr userSetter,
                   CUsersModule::PlaceholderSetterPtr groupSetter);

    /// Adds the person as a user to the group of its parent container.
    void AddPerson(const DirectoryEntry& person);
    /// Names and fills the container's group and hangs it under the group of
    /// its parent container.
    void AddNode(const DirectoryEntry& node);
    /// Drops every group that holds no user anywhere below it.
    void Prune();
    /// What hangs directly below the root group.
    const Items& TopLevel() const { return m_root->children; }

private:
    // Distinguished names compare by their upper-cased characters.
    struct NameLess
    {
        bool operator()(const std::string& left, const std::string& right) const;
    };

    std::shared_ptr<Group> GroupOf(const std::string& distinguishedName);

    const Settings& m_settings;
    CUsersModule::PlaceholderSetterPtr m_userSetter;
    CUsersModule::PlaceholderSetterPtr m_groupSetter;
    std::shared_ptr<Group> m_root;
    std::map<std::string, std::shared_ptr<Group>, NameLess> m_groups;
    std::vector<std::shared_ptr<User>> m_users;
    std::map<const Item*, std::shared_ptr<Group>> m_parents;
};

}  // namespace Brix::Users::Server
