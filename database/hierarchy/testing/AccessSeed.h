#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class otl_connect;

namespace Brix::Testing
{

/// The rows of a group tree, its computers and dynamic groups, the console
/// users with their security groups and permission sets, and the placements
/// of objects, to be written into an installed database: what the access
/// hierarchy reads through its loaders and the access list builder reads
/// from the placement table. Names and logins are plain words; `Write`
/// refuses a text with anything else.
struct CAccessSeed
{
    using Uuid = boost::uuids::uuid;

    struct StaticGroup
    {
        std::int32_t id = 0;
        Uuid uuid{};
        /// Nil for the root group, whose parent id is then written as NULL.
        Uuid parentUuid{};
        std::int32_t parentId = 0;
        std::string name;
    };
    struct DynamicGroup
    {
        std::int32_t id = 0;
        Uuid uuid{};
        Uuid parentUuid{};
        std::int32_t parentId = 0;
        std::int32_t order = 0;
        std::string name;
        std::int32_t templateId = 0;
        Uuid templateUuid{};
    };
    /// A row known by its id, uuid and name alone: a dynamic group
    /// template, a security group, a permission set.
    struct NamedRow
    {
        std::int32_t id = 0;
        Uuid uuid{};
        std::string name;
    };
    using Template = NamedRow;
    struct Computer
    {
        std::int32_t id = 0;
        Uuid uuid{};
        Uuid parentUuid{};
        std::int32_t parentId = 0;
        std::string name;
        bool removed = false;
    };
    struct User
    {
        std::int32_t id = 0;
        Uuid uuid{};
        std::string login;
        /// Nil: no home group (NULL).
        Uuid homeGroup{};
    };
    using SecurityGroup = NamedRow;
    /// A console user in a security group.
    struct Membership
    {
        std::int32_t groupId = 0;
        Uuid groupUuid{};
        std::int32_t userId = 0;
        Uuid userUuid{};
    };
    using PermissionSet = NamedRow;
    /// One access row of a permission set: a group where it applies, or an
    /// access type with the flags it grants.
    struct PermissionSetRow
    {
        std::int32_t permissionSetId = 0;
        Uuid object{};
        bool read = false;
        bool use = false;
        bool write = false;
    };
    /// A permission set assigned to a security group.
    struct Assignment
    {
        std::int32_t permissionSetId = 0;
        Uuid permissionSetUuid{};
        std::int32_t groupId = 0;
        Uuid groupUuid{};
    };
    /// The static group an object is placed in.
    struct Placement
    {
        std::int32_t objectId = 0;
        Uuid objectUuid{};
        std::int32_t objectType = 0;
        std::int32_t objectSubtype = -1;
        std::int32_t groupId = 0;
        Uuid groupUuid{};
    };

    /// A console user alone in a security group of its own, which holds a
    /// permission set of its own: the rows of the user, the group (named
    /// after the login with an "s"), the membership, the set (named after the
    /// login) and the assignment.
    void AddConsoleUser(const User& user, std::int32_t securityGroupId, const Uuid& securityGroup,
                        std::int32_t permissionSetId, const Uuid& permissionSet);
    /// The access rows of a permission set: it applies in the group and
    /// grants the flags on each of the access types.
    void AddPermissionSetAccess(std::int32_t permissionSetId, const Uuid& group,
                                const std::vector<Uuid>& accessTypes, bool read, bool use, bool write);
    /// The computer and its placement (type 11, subtype 0) in its parent group.
    void AddPlacedComputer(const Computer& computer);

    /// Inserts every row with multi-row statements on the connection and
    /// commits.
    void Write(otl_connect& connection) const;
    /// The same on a connection of its own to the database.
    void Write(const std::string& connectionString) const;

    /// Inserts, without a commit, what the first start of an installation
    /// adds and new objects are placed under: the staff tree's root with its
    /// object id and change-log entry, and the root static group's object id.
    static void WriteFirstStartRows(otl_connect& connection);

    /// The relation uuids `Write` gives the membership and the assignment at
    /// that index of their lists.
    static Uuid MembershipUuid(std::size_t index);
    static Uuid AssignmentUuid(std::size_t index);

    std::vector<StaticGroup> staticGroups;
    std::vector<DynamicGroup> dynamicGroups;
    std::vector<Template> templates;
    std::vector<Computer> computers;
    std::vector<User> users;
    std::vector<SecurityGroup> securityGroups;
    std::vector<Membership> memberships;
    std::vector<PermissionSet> permissionSets;
    std::vector<PermissionSetRow> permissionSetRows;
    std::vector<Assignment> assignments;
    std::vector<Placement> placements;
};

/// Appends "DELETE FROM <table>" for each table of the access hierarchy: the
/// groups, templates and computers, the console users with their security
/// groups and permission sets, the placements and the access lists, so that
/// a seed is written into empty tables.
void AddAccessTableDeletes(std::vector<std::string>& statements);

}  // namespace Brix::Testing
