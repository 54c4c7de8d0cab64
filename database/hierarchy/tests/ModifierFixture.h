#pragma once

// A published group hierarchy map over its working copy, filled from lists
// in memory, and a tree builder for the tests of the modifier's edits and
// look-ups.

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <boost/uuid/uuid_io.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "database/dal/UuidText.h"
#include "database/hierarchy/UniqueModifier.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/testing/LocalizedCode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
{

inline const std::string kRootText = "00000000-0000-0000-7001-000000000001";
inline const std::string kLostText = "00000000-0000-0000-7001-000000000002";
inline const boost::uuids::uuid kRoot = ParseUuidText(kRootText);
inline const boost::uuids::uuid kLost = ParseUuidText(kLostText);

/// A uuid that no record of a tree has.
inline const boost::uuids::uuid kUnknown = ParseUuidText("00000000-0000-0000-0000-0000000000ee");

inline std::string Text(const boost::uuids::uuid& uuid)
{
    return boost::uuids::to_string(uuid);
}

using Brix::Testing::FailureText;

/// The groups and computers a loader hands to the map: the root "All" and
/// the lost and found group "Lost" from the start. Every record gets the
/// next uuid and id and guard 1.
class CTree
{
public:
    CTree()
    {
        Add(Make(CGroup::kStaticGroup, "All", boost::uuids::uuid{}), kRoot);
        Add(Make(CGroup::kStaticGroup, "Lost", kRoot), kLost);
    }

    std::shared_ptr<CGroup> Static(const std::string& name, const boost::uuids::uuid& parent)
    {
        return Add(Make(CGroup::kStaticGroup, name, parent));
    }
    std::shared_ptr<CGroup> Dynamic(const std::string& name, const boost::uuids::uuid& parent,
                                    std::int32_t order)
    {
        auto group = Make(CGroup::kDynamicGroup, name, parent);
        group->order = order;
        return Add(group);
    }
    std::shared_ptr<CComputer> Computer(const std::string& name, const boost::uuids::uuid& parent,
                                        const std::string& comment = {})
    {
        auto computer = std::make_shared<CComputer>();
        computer->uuid = NextUuid();
        computer->id = m_next;
        computer->guard = 1;
        computer->parent_uuid = parent;
        computer->parent_id = ParentId(parent);
        computer->computer_name = name;
        computer->computer_comment = comment;
        computers.push_back(computer);
        return computer;
    }
    /// A chain of static groups below `parent`, the last one returned.
    std::shared_ptr<CGroup> Chain(const boost::uuids::uuid& parent, int length)
    {
        std::shared_ptr<CGroup> group;
        for (int level = 0; level < length; ++level)
            group = Static("Level" + std::to_string(level), group ? group->uuid : parent);
        return group;
    }

    std::vector<std::shared_ptr<CGroup>> groups;
    std::vector<std::shared_ptr<CComputer>> computers;

private:
    boost::uuids::uuid NextUuid()
    {
        ++m_next;
        boost::uuids::uuid uuid{};
        uuid.data[14] = static_cast<std::uint8_t>(m_next >> 8);
        uuid.data[15] = static_cast<std::uint8_t>(m_next);
        return uuid;
    }
    std::int32_t ParentId(const boost::uuids::uuid& parent) const
    {
        for (const auto& group : groups)
            if (group->uuid == parent)
                return group->id;
        return -1;
    }
    std::shared_ptr<CGroup> Make(std::int32_t type, const std::string& name, const boost::uuids::uuid& parent)
    {
        auto group = std::make_shared<CGroup>(type);
        group->group_name = name;
        group->parent_uuid = parent;
        group->parent_id = ParentId(parent);
        group->guard = 1;
        return group;
    }
    std::shared_ptr<CGroup> Add(std::shared_ptr<CGroup> group,
                                std::optional<boost::uuids::uuid> uuid = std::nullopt)
    {
        group->uuid = uuid ? *uuid : NextUuid();
        group->id = ++m_ids;
        groups.push_back(group);
        return group;
    }

    std::int32_t m_next = 0;
    std::int32_t m_ids = 0;
};

/// The published map and its working copy, loaded from `tree` and `users`
/// the first time a modifier or reader asks.
class CModifierTest : public ::testing::Test
{
protected:
    CModifierTest()
        : working(std::make_shared<CHierarchyMap>(nullptr, Logger())), published(working, Logger())
    {
        published.hierarchyLoader = [this](auto& groups, auto& computers)
        {
            groups = tree.groups;
            computers = tree.computers;
        };
        published.usersLoader = [this](auto& loaded) { loaded = users; };
    }

    static std::shared_ptr<spdlog::logger> Logger() { return std::make_shared<spdlog::logger>("hierarchy"); }

    /// The published map's current record of a group.
    const CGroup& Published(const std::shared_ptr<CGroup>& group) const
    {
        return *published.groups.at(group->uuid);
    }

    CTree tree;
    std::vector<std::shared_ptr<CUserSecurity::CUser>> users;
    std::shared_ptr<CHierarchyMap> working;
    CHierarchyMap published;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
