/*
 * Collects directory entries into groups keyed by distinguished name and then cuts the branches
 * without users. AddPerson and AddNode both reach groups through GroupOf, which creates a still
 * nameless group for a container not seen yet, so persons may arrive before their containers. The
 * children lists link downwards from the root, while m_parents links upwards for Prune. All
 * entries must be added before Prune, and TopLevel gives the final result after it.
 */
#include "security/users/DirectoryTree.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "infrastructure/utilities/staff/Invocation.h"

namespace Brix::Users::Server
{

namespace Setter = Brix::Common::Library::Staff::PlaceholderSetter;

namespace
{

// Returns a reference, so a missing attribute needs the static empty text. Unlike distinguished
// names, attribute names must match exactly, including case.
const std::string& AttributeOf(const DirectoryEntry& entry, const std::string& name)
{
    static const std::string kEmpty;
    const auto found = entry.attributes.find(name);
    return found == entry.attributes.end() ? kEmpty : found->second;
}

// A person's value of the attribute a user-data field names; a field
// without a name stays as it is, a text that is no UTF-8 becomes empty.
Setter::InvocationCallback UserResolver(const DirectoryEntry& person)
{
    // Captures the entry by reference, so the callback may be used only while the entry lives;
    // AddPerson invokes it at once.
    return [&person](const std::string& attribute, std::string& value, Setter::Invocation& item)
    {
        if (attribute.empty())
            return false;
        // `attribute` is the text the template holds, and the value takes its place: a field
        // "title" becomes the person's title, or empty when the person has none.
        value = AttributeOf(person, attribute);
        // Only fields of type "string" are checked; other types keep their raw bytes.
        if (item.type == "string" && !IsValidDirectoryUtf8(value))
            value.clear();
        return true;
    };
}

// A container's value of the attribute a group-data field names; a field
// without a name is emptied.
Setter::InvocationCallback GroupResolver(const DirectoryEntry& node)
{
    return [&node](const std::string& attribute, std::string& value, Setter::Invocation&)
    {
        value = attribute.empty() ? std::string() : AttributeOf(node, attribute);
        return true;
    };
}

}  // namespace

bool IsValidDirectoryUtf8(std::string_view value)
{
    std::size_t i = 0;
    while (i < value.size())
    {
        const auto lead = static_cast<unsigned char>(value[i]);
        std::size_t continuation = 0;
        if (lead < 0x80)
            continuation = 0;
        else if ((lead & 0xE0) == 0xC0)
            continuation = 1;
        else if ((lead & 0xF0) == 0xE0)
            continuation = 2;
        else if ((lead & 0xF8) == 0xF0)
            continuation = 3;
        else
            return false;
        // A lone C3 expects one more byte, and 0 + 1 >= 1 rejects it. This check also keeps the
        // reads of the following bytes inside the text.
        if (i + continuation >= value.size() && continuation > 0)
            return false;
        // After ED, a second byte from A0 to BF encodes a surrogate: ED A0 80 (U+D800) is
        // rejected, while ED 9F BF (U+D7FF) passes, since 9F & A0 is 80.
        if (lead == 0xED && (static_cast<unsigned char>(value[i + 1]) & 0xA0) == 0xA0)
            return false;
        for (std::size_t k = 1; k <= continuation; ++k)
        {
            if ((static_cast<unsigned char>(value[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += continuation + 1;
    }
    return true;
}

// Makes "OU=Sales" and "ou=sales" the same key, so one container spelled in two ways gets one
// group. The casts are needed because toupper is undefined for negative char values.
bool CDirectoryTree::NameLess::operator()(const std::string& left, const std::string& right) const
{
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char a, char b) {
                                            return std::toupper(static_cast<unsigned char>(a)) <
                                                   std::toupper(static_cast<unsigned char>(b));
                                        });
}

CDirectoryTree::CDirectoryTree(const std::string& containerPath, const Settings& settings,
                               CUsersModule::PlaceholderSetterPtr userSetter,
                               CUsersModule::PlaceholderSetterPtr groupSetter)
    : m_settings(settings),
      m_userSetter(std::move(userSetter)),
      m_groupSetter(std::move(groupSetter)),
      m_root(std::make_shared<Group>())
{
    // Entries whose parent is this path attach to the root. A group whose chain of parents does
    // not lead here never shows up in TopLevel.
    m_groups.emplace(containerPath, m_root);
}

// Finds or creates the group but does not link it to a parent; only AddNode does that. The
// reference into the map makes the new group stay registered.
std::shared_ptr<CDirectoryTree::Group> CDirectoryTree::GroupOf(const std::string& distinguishedName)
{
    auto& group = m_groups[distinguishedName];
    if (!group)
        group = std::make_shared<Group>();
    return group;
}

void CDirectoryTree::AddPerson(const DirectoryEntry& person)
{
    const auto group =
        GroupOf(Brix::Common::Library::GetParentFromDistinguishedName(person.distinguishedName));
    auto user = std::make_shared<User>();
    user->staticObjectData.set_name(AttributeOf(person, m_settings.placeholderstaffname()));
    user->staticObjectData.set_description(AttributeOf(person, m_settings.placeholderstaffdescription()));
    user->userData = m_settings.userdataplaceholders();
    m_userSetter->Invoke(user->userData, UserResolver(person));
    group->children.push_back(user);
    m_users.push_back(user);
    // The raw pointer is a valid key because m_users shares ownership of the user.
    m_parents[user.get()] = group;
}

// Fills the group that earlier persons or child nodes may already have created. Add each container
// once: a second call would list the group twice under its parent. For the container path itself,
// the root gets a name and a parent, and TopLevel is unaffected.
void CDirectoryTree::AddNode(const DirectoryEntry& node)
{
    const auto group = GroupOf(node.distinguishedName);
    group->staticObjectData.set_name(AttributeOf(node, m_settings.placeholdergroupname()));
    group->staticObjectData.set_description(AttributeOf(node, m_settings.placeholdergroupdescription()));
    group->userGroupData = m_settings.usergroupplaceholders();
    m_groupSetter->Invoke(group->userGroupData, GroupResolver(node));
    const auto parent =
        GroupOf(Brix::Common::Library::GetParentFromDistinguishedName(node.distinguishedName));
    m_parents[group.get()] = parent;
    parent->children.push_back(group);
}

// Walks up from the users to mark groups, then down from the root to drop the unmarked ones. With
// root > A > B, a user in B and an empty C under A, the marks go B, A, root; the way down then
// keeps A and B and removes C. Without any users, TopLevel ends up empty.
void CDirectoryTree::Prune()
{
    // Every group that directly holds a user, with all its ancestors.
    std::set<const Item*> kept;
    std::set<const Item*> collected;
    for (const auto& user : m_users)
    {
        if (const auto parent = m_parents.find(user.get()); parent != m_parents.end())
            collected.insert(parent->second.get());
    }
    while (!collected.empty())
    {
        std::set<const Item*> parents;
        for (const Item* group : collected)
        {
            kept.insert(group);
            if (const auto parent = m_parents.find(group); parent != m_parents.end())
                parents.insert(parent->second.get());
        }
        // A group already kept had its parent collected when it was kept.
        for (auto it = parents.begin(); it != parents.end();)
            it = kept.count(*it) ? parents.erase(it) : std::next(it);
        collected = std::move(parents);
    }

    std::vector<Item*> level{m_root.get()};
    while (!level.empty())
    {
        std::vector<Item*> next;
        for (Item* group : level)
        {
            Items children;
            for (const auto& child : group->children)
            {
                // Users always stay. A dropped group is not visited, as its whole subtree goes
                // with it.
                if (!child->IsGroup() || kept.count(child.get()))
                {
                    children.push_back(child);
                    if (child->IsGroup())
                        next.push_back(child.get());
                }
            }
            // Replaced only after the loop, which still iterates over the old list.
            group->children = std::move(children);
        }
        level = std::move(next);
    }
}

}  // namespace Brix::Users::Server
