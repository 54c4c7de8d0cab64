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

/// The access visibility fixture (tests/data/visibility.txt) read into the
/// rows it seeds and the answers it expects, every entity known by its name.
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

    /// Reads the file; a malformed row or an unknown name throws, naming the
    /// line.
    static CVisibilityFixture Read(const std::string& path);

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
