// The export of static groups for the export of configuration objects, read
// from the hierarchy alone.

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "DataDefinition/ExportImport/domain_object_types.pb.h"
#include "database/dal/UuidText.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ExportedGroups = std::vector<std::shared_ptr<CHierarchyMap::CExportedGroupInPreOrder>>;

/// The export kind whose chunk carries the groups' uuids and metadata.
constexpr std::int32_t kExportWithIdentities = 2;

/// The named groups the map knows, in the given order; unknown ones are
/// passed over.
ExportedGroups NamedGroups(CHierarchyMap& map, const std::vector<CStaticGroupsManagementMapper::Uuid>& uuids)
{
    ExportedGroups exported;
    // A uuid given twice is exported twice. Dynamic groups are accepted as well and are told apart
    // by the isStatic flag.
    for (const auto& uuid : uuids)
    {
        const auto group = map.GetGroupByUuidText(uuid.uuid());
        if (!group)
            continue;
        const bool isStatic = !CHierarchyMap::IsDynamic(group->objectType);
        exported.push_back(
            std::make_shared<CHierarchyMap::CExportedGroupInPreOrder>(CHierarchyMap::CExportedGroupInPreOrder{
                group->uuid, group->group_name, group->group_comment, group->parent_uuid, isStatic}));
    }
    return exported;
}

}  // namespace

void CStaticGroupsManagementMapper::ExportStaticGroups(const std::string& user, std::int32_t exportKind,
                                                       const std::vector<Uuid>& groups, std::string& text,
                                                       ExportMetadata& metadata)
{
    ExportedGroups exported;
    // An empty list means the whole tree from the root, for which the user needs a right on the
    // root group. A list of nothing but unknown uuids is not empty in this sense: it exports no
    // groups rather than all of them.
    if (groups.empty())
    {
        m_hierarchy->AuthorizeUser(user, kRootGroup, true, false, false);
        exported = m_hierarchy->ExportGroups(user, kRootGroup, true);
    }
    else
        exported = NamedGroups(*m_hierarchy, groups);

    // The outputs are cleared only after the groups are gathered, so a refused user leaves them as
    // they were.
    text.clear();
    metadata.Clear();
    metadata.set_type(Brix::Common::DataDefinition::ExportImport::STATIC_GROUP);
    ExportedStaticGroupsChunk chunk;
    for (const auto& entry : exported)
    {
        const std::string uuid = boost::uuids::to_string(entry->uuid);
        auto& group = *chunk.add_exportedstaticgroups();
        group.mutable_data()->set_name(entry->name);
        group.mutable_data()->set_description(entry->comment);
        auto& relations = *group.mutable_relations();
        if (entry->parentUuid)
            relations.mutable_parentgroup()->set_uuid(boost::uuids::to_string(*entry->parentUuid));
        // Other export kinds carry just name, description and parent; their metadata keeps the
        // type and the count but has no entries.
        if (exportKind != kExportWithIdentities)
            continue;
        // The same uuid goes into the chunk and the metadata, which lets a reader match the two.
        group.mutable_uuid()->set_uuid(uuid);
        auto& described = *metadata.add_metadata();
        described.mutable_uuid()->set_uuid(uuid);
        described.set_name(entry->name);
        described.set_location(BuildGroupPathLocked(uuid));
    }
    // Counts the groups really exported, for every kind: five uuids of which two are unknown give
    // 3.
    metadata.set_count(static_cast<std::uint32_t>(exported.size()));
    // SerializeToString reports failure by its result alone, so it is turned into an exception
    // here.
    if (!chunk.SerializeToString(&text))
        throw std::runtime_error("ExportStaticGroups: the exported groups could not be serialised");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
