#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DataDefinition/Common/references_proto.pb.h"
#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/ExportImport/export_import_format.pb.h"
#include "DataDefinition/ExportImport/export_import_metadata.pb.h"
#include "DataDefinition/Filter/compositefilter_proto.pb.h"
#include "DataDefinition/Filter/time_filter_proto.pb.h"
#include "DataDefinition/Group/dynamicgrouptemplatechanges_proto.pb.h"
#include "DataDefinition/Group/staticgrouprelations_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Common::Database
{

/// The store of dynamic groups and of the templates they are bound to
/// (mapper type 11). Groups live in the server's access hierarchy; a write
/// changes it in one exclusive modification and persists the changed records
/// in one transaction, on behalf of the acting user (his uuid text), whose
/// rights it checks, and writes its audit entries to the given log (none when
/// null). Templates keep a change history of their filter configuration.
/// Which computers belong to a group is not stored here: agents evaluate the
/// templates and the server matches their reports in memory. Failures are
/// exceptions.
class IGroupevalManagementMapper : public IMapper
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    using References = Brix::Common::DataDefinition::Common::References;
    using StaticObjectData = Brix::Common::DataDefinition::StaticObject::StaticObjectData;
    using StaticObjectIdentification = Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
    using StaticGroupRelations = Brix::Common::DataDefinition::Group::StaticGroupRelations;
    using CompositeFilter = Brix::Common::DataDefinition::Filter::CompositeFilter;
    using TimeFilter = Brix::Common::DataDefinition::Filter::TimeFilter;
    using ExportMetadata = Brix::Common::DataDefinition::ExportImport::ExportMetadata;
    using ExportType = Brix::Common::DataDefinition::ExportImport::ExportType;
    using DynamicGroupTemplateChanges = Brix::Common::DataDefinition::Group::DynamicGroupTemplateChanges;

    // ---- Dynamic groups ----

    virtual void CreateDynamicGroup(IAuditLog* audit, const std::string& user, const StaticObjectData& data,
                                    const Uuid& parent, const Uuid& groupTemplate,
                                    StaticObjectIdentification& identification) = 0;
    /// Answered from the in-memory hierarchy.
    virtual void GetDynamicGroup(const std::string& user, const Uuid& group,
                                 StaticObjectIdentification& identification, StaticObjectData& data,
                                 Uuid& groupTemplate, StaticGroupRelations& relations) = 0;
    /// `order` −1 keeps the group's place among its dynamic siblings.
    virtual void ModifyDynamicGroup(IAuditLog* audit, const std::string& user,
                                    const StaticObjectIdentification& identification, std::int32_t order,
                                    const StaticObjectData& data, const Uuid& groupTemplate,
                                    StaticObjectIdentification& stored) = 0;
    virtual void MoveDynamicGroup(IAuditLog* audit, const std::string& user,
                                  const StaticObjectIdentification& identification, const Uuid& newParent,
                                  StaticObjectIdentification& stored) = 0;
    /// Removes the group and everything below it.
    virtual void RemoveDynamicGroup(IAuditLog* audit, const std::string& user,
                                    const StaticObjectIdentification& identification) = 0;

    // ---- Templates ----

    virtual void CreateDynamicGroupTemplate(IAuditLog* audit, const std::string& user,
                                            const StaticObjectData& data, const CompositeFilter& filter,
                                            const TimeFilter& timeFilter,
                                            StaticObjectIdentification& identification) = 0;
    virtual void ModifyDynamicGroupTemplate(IAuditLog* audit, const std::string& user,
                                            const StaticObjectIdentification& identification,
                                            const StaticObjectData& data, const CompositeFilter& filter,
                                            const TimeFilter& timeFilter,
                                            StaticObjectIdentification& stored) = 0;
    /// Refused while a live dynamic group is bound to the template.
    virtual void RemoveDynamicGroupTemplate(IAuditLog* audit, const std::string& user,
                                            const StaticObjectIdentification& identification) = 0;
    virtual void GetDynamicGroupTemplate(const std::string& user, const Uuid& groupTemplate,
                                         StaticObjectIdentification& identification, StaticObjectData& data,
                                         CompositeFilter& filter, TimeFilter& timeFilter,
                                         References& references) = 0;
    /// The readable templates of the list (every template when it is empty)
    /// as a serialized ExportedDynamicGroupTemplatesChunk.
    virtual void ExportDynamicGroupTemplates(const std::string& user, ExportType type,
                                             const std::vector<Uuid>& templates, std::string& text,
                                             ExportMetadata& metadata) = 0;
    /// Stores every template of a serialized ExportedDynamicGroupTemplatesChunk
    /// as a new one.
    virtual void ImportDynamicGroupTemplates(IAuditLog* audit, const std::string& user,
                                             const std::string& text) = 0;
    virtual void GetDynamicGroupTemplateHistory(const std::string& user, const std::string& groupTemplate,
                                                DynamicGroupTemplateChanges& changes) = 0;
};

}  // namespace Brix::Common::Database
