#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/hierarchy/DynamicGroupTemplate.h"
#include "database/hierarchy/UniqueModifier.h"

// The edits that static and dynamic groups share once the operation has found
// its group and written its audit detail, and the template look-up that the
// dynamic groups and the templates share.

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The uuid of the text; the nil uuid for an empty text.
boost::uuids::uuid UuidOrNil(const std::string& text);

/// Moves the group under `newParent` once the user is found to write to the
/// group and to the new parent, checking the identification's guard, and
/// writes the stored identification; a move that changes other groups throws
/// "<operation>: additional groups were modified".
void MoveGroupUnder(
    CHierarchyMap::CUniqueModifier& modifier, CTransactionWork& work, const std::string& user,
    const std::shared_ptr<CGroup>& group,
    const Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification,
    const std::string& newParent,
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& stored, const char* operation);

/// Removes the group of the identification with its subtree and computers
/// once the user is found to write to it, checking the identification's
/// guard, and stores every removed record.
void RemoveGroupSubtree(
    CHierarchyMap::CUniqueModifier& modifier, CTransactionWork& work, const std::string& user,
    const std::shared_ptr<CGroup>& group,
    const Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification);

/// The live template of the uuid text; throws "<operation>: template was not
/// found" when there is none.
CDynamicGroupTemplate RequireTemplate(CTransactionWork& work, const std::string& uuid, const char* operation);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
