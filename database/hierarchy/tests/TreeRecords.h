#pragma once

// What the tests' in-memory group trees are made of: uuids written as text,
// the predefined groups, and group and computer records placed in a tree.

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "database/hierarchy/Computer.h"
#include "database/hierarchy/Group.h"

namespace Brix::Testing::TreeRecords
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

inline boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

/// The root group and the lost and found group.
inline const std::string kRoot = "00000000-0000-0000-7001-000000000001";
inline const std::string kLost = "00000000-0000-0000-7001-000000000002";
/// The access type that governs computers and groups.
inline const std::string kGroupAccessType = "00000000-0000-0000-7004-000000000000";

/// A group of the type under its parent (an empty text: none, for the root).
inline std::shared_ptr<CGroup> MakeGroup(std::int32_t type, const std::string& uuid,
                                         const std::string& parent, std::int32_t id, std::int32_t parentId,
                                         const std::string& name = {})
{
    auto group = std::make_shared<CGroup>(type);
    group->uuid = U(uuid);
    group->parent_uuid = parent.empty() ? boost::uuids::uuid{} : U(parent);
    group->id = id;
    group->parent_id = parentId;
    group->group_name = name;
    return group;
}

inline std::shared_ptr<CComputer> MakeComputer(const std::string& uuid, const std::string& parent,
                                               std::int32_t id, std::int32_t parentId,
                                               const std::string& name)
{
    auto computer = std::make_shared<CComputer>();
    computer->uuid = U(uuid);
    computer->id = id;
    computer->parent_uuid = U(parent);
    computer->parent_id = parentId;
    computer->computer_name = name;
    return computer;
}

}  // namespace Brix::Testing::TreeRecords
