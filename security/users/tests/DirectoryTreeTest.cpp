// The user-group tree of a directory synchronisation, built from directory
// entries without a directory or a database.
#include <gtest/gtest.h>

#include "DataDefinition/Task/Server/staffthirdpartyresourcesynchronization_proto.pb.h"
#include "infrastructure/utilities/staff/TranslateTable.h"
#include "security/users/DirectoryTree.h"

namespace Brix::Testing
{
namespace
{

using Brix::Users::Server::CDirectoryTree;
using Brix::Users::Server::CUsersModule;
using Brix::Users::Server::DirectoryEntry;

// The test framework builds a new fixture for each test, so a test may change the settings without
// affecting the others.
class DirectoryTreeTest : public testing::Test
{
protected:
    DirectoryTreeTest()
    {
        settings.set_placeholderstaffname("cn");
        settings.set_placeholderstaffdescription("title");
        settings.set_placeholdergroupname("ou");
        settings.mutable_userdataplaceholders()->set_phonenumber("telephoneNumber");
        settings.mutable_userdataplaceholders()->set_mail("");
        settings.mutable_usergroupplaceholders()->set_sid("objectSid");
    }

    CDirectoryTree Tree(const std::string& path = "dc=example,dc=test")
    {
        // Entries whose parent is the given path form the top level of the tree; other entries
        // need their parent container to be added as a node.
        return CDirectoryTree(path, settings,
                              Brix::Common::Library::Staff::CTranslateTable::CreateUserDataInvocations(),
                              CUsersModule::CreateUserGroupPlaceholderSetter());
    }

    static DirectoryEntry Person(const std::string& dn, const std::string& cn)
    {
        // The phone number is derived from the name: "Abe" gives "555-Abe". There is no title
        // attribute, so these persons come without a description.
        return {dn, {{"cn", cn}, {"telephoneNumber", "555-" + cn}}};
    }
    static DirectoryEntry Node(const std::string& dn, const std::string& ou)
    {
        return {dn, {{"ou", ou}, {"objectSid", "S-" + ou}}};
    }

    // The tree as text: "name(children...)" with users as plain names.
    static std::string Shape(const CDirectoryTree::Items& items)
    {
        // Siblings appear in the order the tree holds them, so an expected text also fixes their
        // order. A group without children would show as "Empty()", which makes one that escaped
        // pruning visible.
        std::string text;
        for (const auto& item : items)
        {
            if (!text.empty())
                text += " ";
            text += item->staticObjectData.name();
            if (item->IsGroup())
                text += "(" + Shape(item->children) + ")";
        }
        return text;
    }

    CUsersModule::SynchronizationSettings settings;
};

TEST_F(DirectoryTreeTest, ContainersBecomeGroupsUnderTheirParentsAndEmptyOnesArePruned)
{
    auto tree = Tree();
    // Persons come before their containers here, so the tree has to keep Abe until the node for
    // "ou=sales" is added.
    tree.AddPerson(Person("cn=abe,ou=sales,dc=example,dc=test", "Abe"));
    tree.AddPerson(Person("cn=bob,ou=deep,ou=lab,dc=example,dc=test", "Bob"));
    tree.AddPerson(Person("cn=top,dc=example,dc=test", "Top"));
    // Letter case does not separate groups.
    tree.AddPerson(Person("cn=amy,OU=Sales,DC=example,DC=test", "Amy"));
    tree.AddNode(Node("ou=sales,dc=example,dc=test", "Sales"));
    tree.AddNode(Node("ou=empty,dc=example,dc=test", "Empty"));
    tree.AddNode(Node("ou=lab,dc=example,dc=test", "Lab"));
    // Deep holds Bob, which also keeps Lab, although Lab has no user of its own. Hollow, its other
    // child, goes.
    tree.AddNode(Node("ou=deep,ou=lab,dc=example,dc=test", "Deep"));
    tree.AddNode(Node("ou=hollow,ou=lab,dc=example,dc=test", "Hollow"));
    // A container whose parent container was not read hangs nowhere.
    tree.AddNode(Node("ou=orphan,ou=unread,dc=example,dc=test", "Orphan"));
    // Olga's own container is known but hangs nowhere, so she is missing from the result together
    // with it.
    tree.AddPerson(Person("cn=olga,ou=orphan,ou=unread,dc=example,dc=test", "Olga"));
    // Pruning comes after the last addition, since a container counts as empty only once all
    // entries are in.
    tree.Prune();
    EXPECT_EQ(Shape(tree.TopLevel()), "Top Sales(Abe Amy) Lab(Deep(Bob))");
}

TEST_F(DirectoryTreeTest, AContainerPathThatMatchesNoParentLeavesTheRootEmpty)
{
    // The second path differs from the parent in the entries only by the blank after the comma.
    // Parents are matched as text, ignoring letter case but not blanks, so nothing is attached and
    // no error is raised.
    for (const std::string path : {"", "dc=example, dc=test"})
    {
        SCOPED_TRACE(path);
        auto tree = Tree(path);
        tree.AddPerson(Person("cn=abe,dc=example,dc=test", "Abe"));
        tree.AddNode(Node("ou=sales,dc=example,dc=test", "Sales"));
        tree.Prune();
        EXPECT_TRUE(tree.TopLevel().empty());
    }
}

TEST_F(DirectoryTreeTest, PlaceholdersAreFilledFromTheEntriesAttributes)
{
    auto tree = Tree();
    // The byte C3 announces a two-byte sequence, but 28 is no continuation byte, so the telephone
    // number is not valid UTF-8. The entry also lacks both the name and the title attribute.
    DirectoryEntry person{"cn=abe,dc=example,dc=test", {{"telephoneNumber", "\xC3\x28"}}};
    tree.AddPerson(person);
    tree.AddPerson(
        {"cn=ann,ou=sales,dc=example,dc=test", {{"cn", "Ann"}, {"title", "Lead"}, {"telephoneNumber", "1"}}});
    tree.AddNode({"ou=sales,dc=example,dc=test", {{"ou", "Sales"}, {"objectSid", "\xC3\x28"}}});
    tree.Prune();
    // Abe and the Sales group; Ann sits below Sales. The assertion guards the indexing that
    // follows.
    ASSERT_EQ(tree.TopLevel().size(), 2u);
    // A cast of a reference throws if the item is of the other kind, so it also checks that a
    // person became a user; the cast to Group below does the same for the container.
    const auto& abe = dynamic_cast<const CDirectoryTree::User&>(*tree.TopLevel()[0]);
    // No name attribute: an empty name, still passed on; a broken text is
    // emptied; an unnamed field stays as the template has it.
    EXPECT_EQ(abe.staticObjectData.name(), "");
    // The entry has no title, yet the field is present in the user's data.
    EXPECT_TRUE(abe.staticObjectData.has_description());
    EXPECT_EQ(abe.userData.phonenumber(), "");
    EXPECT_TRUE(abe.userData.has_mail());
    EXPECT_EQ(abe.userData.mail(), "");
    const auto& sales = dynamic_cast<const CDirectoryTree::Group&>(*tree.TopLevel()[1]);
    EXPECT_EQ(sales.staticObjectData.name(), "Sales");
    // The group's SID is not checked for UTF-8.
    EXPECT_EQ(sales.userGroupData.sid(), "\xC3\x28");
    const auto& ann = dynamic_cast<const CDirectoryTree::User&>(*sales.children[0]);
    EXPECT_EQ(ann.staticObjectData.description(), "Lead");
    EXPECT_EQ(ann.userData.phonenumber(), "1");
}

TEST_F(DirectoryTreeTest, ANameWithoutParentEndsTheRun)
{
    auto tree = Tree();
    EXPECT_THROW(
        {
            try
            {
                // The name has a single component and no comma, so there is nothing left to serve
                // as its parent.
                tree.AddPerson(Person("dc=test", "Abe"));
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(
                    e.what(),
                    "GetParentFromDistinguishedName: Distinguished name has bad format or no parent");
                // The inner handler checks the message and the outer macro the type; without the
                // rethrow the macro would report that nothing was thrown.
                throw;
            }
        },
        std::runtime_error);
}

TEST(DirectoryUtf8Test, SequencesAreCheckedByTheirLeadByte)
{
    // The broken cases are sequences cut short (C3, E2 82), a wrong second byte (C3 28), a lone
    // continuation byte (80) and a five-byte lead (F8). ED A0 80 would decode to D800, the first
    // surrogate, and is refused, while ED 9F BF is D7FF, the last value before that range, and
    // passes.
    const std::pair<std::string, bool> cases[] = {{"plain", true},
                                                  {"\xC3\xA9", true},
                                                  {"\xE2\x82\xAC", true},
                                                  {"\xF0\x9F\x98\x80", true},
                                                  {"\xC3", false},
                                                  {"\xE2\x82", false},
                                                  {"\xC3\x28", false},
                                                  {"\xED\xA0\x80", false},
                                                  {"\xED\x9F\xBF", true},
                                                  {"\x80", false},
                                                  {"\xF8\x88\x80\x80\x80", false}};
    // The printed form escapes unprintable bytes, so a failing case can be identified in the
    // output.
    for (const auto& [value, valid] : cases)
        EXPECT_EQ(Brix::Users::Server::IsValidDirectoryUtf8(value), valid) << testing::PrintToString(value);
}

TEST_F(DirectoryTreeTest, AttributeListsAreSortedWithoutDuplicates)
{
    // Now "cn" is named twice, as the user name and as the display name, yet it may appear only
    // once. The group list gets its "cn" through this placeholder alone.
    settings.mutable_userdataplaceholders()->set_displayname("cn");
    const auto setter = Brix::Common::Library::Staff::CTranslateTable::CreateUserDataInvocations();
    // The order is by character: "telephoneNumber" precedes "title" because "e" sorts before "i".
    EXPECT_EQ(CUsersModule::GetAllStaffUserAttributes(settings, setter),
              (std::vector<std::wstring>{L"cn", L"telephoneNumber", L"title"}));
    // The group list takes the user-data placeholders, not the group's own.
    EXPECT_EQ(CUsersModule::GetAllStaffUserGroupAttributes(settings, setter),
              (std::vector<std::wstring>{L"cn", L"ou", L"telephoneNumber"}));
}

}  // namespace
}  // namespace Brix::Testing
