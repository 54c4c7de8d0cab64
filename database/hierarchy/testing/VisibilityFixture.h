#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/hierarchy/testing/AccessSeed.h"

namespace Brix::Testing
{

/// The access visibility fixture (data/visibility.txt beside this file) read
/// into the rows it seeds and the answers it expects, every entity known by
/// its name. Tests that build part of the fixture another way read a file of
/// their own on top of it and rebind the names to what they made.
struct CVisibilityFixture
{
    struct Entity
    {
        boost::uuids::uuid uuid{};
        /// -1 for access types.
        std::int32_t id = -1;
    };
    struct User
    {
        std::string name;
        /// Whether the user works with the console, so that the access list
        /// holds his rows.
        bool logsIn = false;
    };
    /// One expected access list row, or one expected authorization answer
    /// (each right asked alone).
    struct Rights
    {
        std::string user;
        std::string object;
        bool read = false;
        bool use = false;
        bool write = false;
    };
    struct Path
    {
        std::string user;
        std::string computer;
        /// Group names, innermost first.
        std::vector<std::string> groups;
        /// The expected error text; empty when a path is expected.
        std::string error;
    };
    struct HomeGroup
    {
        std::string user;
        std::optional<std::string> accessType;
        std::optional<std::int32_t> objectType;
        std::optional<std::int32_t> objectSubtype;
        /// Empty: no home group.
        std::string expected;
    };

    /// The shared fixture file.
    static std::string DefaultPath();
    /// Reads the file; a malformed row or an unknown name throws, naming the
    /// line.
    static CVisibilityFixture Read(const std::string& path = DefaultPath());
    /// Reads a further file into this fixture; its rows may name the
    /// entities of the files read before and add rows to every section. In
    /// [acl] and [authorized] a row for a user and object that an earlier
    /// row names replaces that row, in [home_groups] one for the same user
    /// and inputs.
    void ReadMore(const std::string& path);
    /// Gives the named entity, and its placement when it is placed, the uuid
    /// and id that were made for it; the seed keeps the values read.
    void Rebind(const std::string& name, const boost::uuids::uuid& uuid, std::int32_t id);

    const Entity& Get(const std::string& name) const;
    /// The lower-case uuid text of the named entity.
    std::string UuidText(const std::string& name) const;
    /// The name of an entity by its uuid text, or the text itself.
    std::string NameOf(const std::string& uuidText) const;
    /// The name of a placed object or computer by its id, or the number.
    std::string NameOfId(std::int32_t id) const;
    const CAccessSeed::Placement& PlacementOf(const std::string& name) const;

    std::map<std::string, Entity> entities;
    std::vector<User> users;
    std::map<std::string, CAccessSeed::Placement> placements;
    CAccessSeed seed;
    std::vector<Rights> acl;
    std::vector<std::pair<std::string, std::string>> visibleComputers;
    std::vector<Rights> authorized;
    std::vector<Path> paths;
    std::vector<HomeGroup> homeGroups;
};

}  // namespace Brix::Testing
