#pragma once

#include <cstdint>
#include <string>

#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"

namespace Brix::Testing
{

/// The identification of a static object by uuid text and version guard
/// (-1: no guard).
inline Common::DataDefinition::StaticObject::StaticObjectIdentification StaticObjectId(
    const std::string& uuid, std::int64_t guard = -1)
{
    Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
    identification.mutable_uuid()->set_uuid(uuid);
    identification.set_versionguard(guard);
    return identification;
}

/// A static object's name and description, both set.
inline Common::DataDefinition::StaticObject::StaticObjectData StaticObjectDataOf(
    const std::string& name, const std::string& description = {})
{
    Common::DataDefinition::StaticObject::StaticObjectData data;
    data.set_name(name);
    data.set_description(description);
    return data;
}

}  // namespace Brix::Testing
