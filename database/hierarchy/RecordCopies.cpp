/*
 * Copies stored records field by field into new objects, which callers can change without touching
 * the map. A field added to a record has to be added here too, or its copies keep the default.
 */
#include "database/hierarchy/RecordCopies.h"

#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<CGroup> CopyGroup(const CGroup& stored)
{
    // The kind is fixed at construction: a type that IsDynamic accepts becomes kDynamicGroup and
    // any other kStaticGroup, so the stored objectType is not carried over verbatim.
    auto copy = std::make_shared<CGroup>(CHierarchyMap::IsDynamic(stored.objectType) ? CGroup::kDynamicGroup
                                                                                     : CGroup::kStaticGroup);
    copy->guard = stored.guard;
    copy->id = stored.id;
    copy->uuid = stored.uuid;
    copy->parent_id = stored.parent_id;
    copy->parent_uuid = stored.parent_uuid;
    copy->group_name = stored.group_name;
    copy->group_comment = stored.group_comment;
    copy->template_id = stored.template_id;
    copy->template_uuid = stored.template_uuid;
    // A record marked removed stays so in its copy.
    copy->removed = stored.removed;
    return copy;
}

std::shared_ptr<CComputer> CopyComputer(const CComputer& stored)
{
    auto copy = std::make_shared<CComputer>();
    copy->guard = stored.guard;
    copy->id = stored.id;
    copy->uuid = stored.uuid;
    copy->parent_id = stored.parent_id;
    copy->parent_uuid = stored.parent_uuid;
    copy->computer_name = stored.computer_name;
    copy->computer_comment = stored.computer_comment;
    copy->muted = stored.muted;
    copy->computer_type = stored.computer_type;
    copy->removed = stored.removed;
    return copy;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
