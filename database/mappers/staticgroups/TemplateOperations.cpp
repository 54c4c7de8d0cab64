// Creating, modifying, removing, reading, exporting and importing dynamic
// group templates.
#include <google/protobuf/util/message_differencer.h>

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "DataDefinition/Group/exporteddynamicgrouptemplate_proto.pb.h"
#include "database/hierarchy/DynamicGroupTemplate.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticgroups/GroupEdits.h"
#include "database/mappers/staticgroups/GroupevalManagementMapper.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/mappers/staticgroups/TemplateHistory.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::DataDefinition::Group::DynamicGroupTemplateConfiguration;
using Brix::Common::DataDefinition::Group::ExportedDynamicGroupTemplatesChunk;
using Brix::Common::Module::CLocalizedException;
using Audit = CStaticGroupsManagementMapper;

// Message numbers for AuditDetail, whose arguments count by position: kRenameDetail gets the old
// and then the new name, kDescribeDetail the new name and the new description, and kImportDetail
// none.
constexpr std::int64_t kCreateDetail = 0x100000414;
constexpr std::int64_t kConfigureDetail = 0x100000415;
constexpr std::int64_t kRenameDetail = 0x100000416;
constexpr std::int64_t kDescribeDetail = 0x100000906;
constexpr std::int64_t kRemoveDetail = 0x100000417;
constexpr std::int64_t kImportDetail = 0x100007000;
// The one export type that also carries uuids and metadata entries.
constexpr std::int32_t kTemplateExport = 2;
constexpr std::int32_t kTemplateDomainObject = 1;

/// True when every item carries the fields a time filter item requires.
bool IsComplete(const google::protobuf::Message& message)
{
    // The check goes down into nested messages, so one item without a required field makes the
    // whole message incomplete. Callers then store empty bytes in its place, not the items that
    // were complete.
    return message.IsInitialized();
}

/// The serialized message; throws `failure` when it cannot be serialized.
std::string Serialize(const google::protobuf::Message& message, const char* failure)
{
    std::string bytes;
    if (!message.SerializeToString(&bytes))
        throw std::runtime_error(failure);
    return bytes;
}

/// The configuration a change records: a time filter or references with
/// items lacking required fields are not stored, and not recorded either.
DynamicGroupTemplateConfiguration NewConfiguration(
    const Brix::Common::DataDefinition::Filter::CompositeFilter& filter,
    const Brix::Common::DataDefinition::Filter::TimeFilter& timeFilter,
    const Brix::Common::DataDefinition::Common::References& references)
{
    DynamicGroupTemplateConfiguration configuration;
    *configuration.mutable_filter() = filter;
    // The bare mutable call marks the field as present even when nothing is assigned to it, so a
    // recorded configuration has all three parts and an incomplete one shows up as empty.
    configuration.mutable_time_filter();
    if (IsComplete(timeFilter))
        *configuration.mutable_time_filter() = timeFilter;
    configuration.mutable_references();
    if (IsComplete(references))
        *configuration.mutable_references() = references;
    return configuration;
}

/// The stored filter, time filter and references, as far as they parse.
DynamicGroupTemplateConfiguration StoredConfiguration(const CDynamicGroupTemplate& record)
{
    DynamicGroupTemplateConfiguration configuration;
    // Parse results are not looked at: this configuration serves comparison and history, where
    // damaged or incomplete bytes must not stop a modification or a removal. Empty bytes give an
    // empty part, which matches what NewConfiguration makes of an incomplete one.
    configuration.mutable_filter()->ParsePartialFromString(record.template_definition);
    configuration.mutable_time_filter()->ParsePartialFromString(record.template_time_filter);
    configuration.mutable_references()->ParsePartialFromString(record.computer_uuid_name_references);
    return configuration;
}

bool Equivalent(const google::protobuf::Message& left, const google::protobuf::Message& right)
{
    // Equivalent treats an unset field and one explicitly set to its default as the same, so a
    // client that merely spells out defaults does not cause a configuration change.
    return google::protobuf::util::MessageDifferencer::Equivalent(left, right);
}

}  // namespace

// Shared by creation and import and run inside the caller's frame, which has to check the user's
// rights first. It stores the row, then adds the template to the hierarchy and records the audit
// target and the first history event. The uuid is read from the record only after Store.
void CGroupevalManagementMapper::StoreNewTemplate(FrameContext& frame, const StaticObjectData& data,
                                                  const CompositeFilter& filter, const TimeFilter& timeFilter,
                                                  const References& references, const std::string& user,
                                                  StaticObjectIdentification* identification,
                                                  IAuditLog* audit)
{
    auto record = std::make_shared<CDynamicGroupTemplate>();
    record->template_definition =
        Serialize(filter, "CreateDynamicGroupTemplate: Filter serialization failed");
    // Incomplete parts leave their column empty, and GetDynamicGroupTemplate later takes an empty
    // column as nothing stored instead of trying to parse it.
    if (IsComplete(timeFilter))
        record->template_time_filter =
            Serialize(timeFilter, "CreateDynamicGroupTemplate: Time filter serialization failed");
    if (IsComplete(references))
        record->computer_uuid_name_references = Serialize(
            references, "CreateDynamicGroupTemplate: Computer uuid name references serialization failed");
    record->template_name = data.name();
    record->template_comment = data.description();
    record->Store(frame.work, user, -1);
    // Import passes null here, as it has no single identification to return.
    if (identification)
        record->WriteUuidTo(*identification);
    // The hierarchy receives a copy of its own, taken after Store so that it holds the record as
    // stored.
    frame.modifier->AddDynamicGroupTemplate(std::make_shared<CDynamicGroupTemplate>(*record));
    Audit::AddAuditTarget(audit, *record);
    const auto configuration = NewConfiguration(filter, timeFilter, references);
    // The empty previous configuration is only a placeholder: a template created in this same
    // change gets no baseline event, so its history starts with `configuration`.
    RecordTemplateChange(frame.work, *m_changesMapper, audit, boost::uuids::to_string(record->uuid),
                         &configuration, DynamicGroupTemplateConfiguration());
}

void CGroupevalManagementMapper::CreateDynamicGroupTemplate(IAuditLog* audit, const std::string& user,
                                                            const StaticObjectData& data,
                                                            const CompositeFilter& filter,
                                                            const TimeFilter& timeFilter,
                                                            StaticObjectIdentification& identification)
{
    RunFrame(audit, "Create dynamic group template",
             [&](FrameContext& frame)
             {
                 Audit::AddAuditDetail(audit, Audit::AuditDetail(kCreateDetail, {data.name()}));
                 // A new template has no uuid to check against, so the right is asked for
                 // templates as a type.
                 frame.modifier->AuthorizeUser(user, kTemplateAccessType, false, false, true);
                 // The references come from the filter, not from the caller. They are local to the
                 // body, so running it again starts with an empty set.
                 References references;
                 CollectComputerReferences(filter, references);
                 StoreNewTemplate(frame, data, filter, timeFilter, references, user, &identification, audit);
             });
}

// Compares the stored template with the new values to decide which audit records to open, then
// overwrites the record, stores it and replaces the hierarchy's entry. Renaming "A" to "B" with
// the same filter opens just the rename record and adds nothing to the history; with no difference
// at all the record is still stored.
void CGroupevalManagementMapper::ModifyDynamicGroupTemplate(IAuditLog* audit, const std::string& user,
                                                            const StaticObjectIdentification& identification,
                                                            const StaticObjectData& data,
                                                            const CompositeFilter& filter,
                                                            const TimeFilter& timeFilter,
                                                            StaticObjectIdentification& stored)
{
    RunFrame(
        audit, "Modify dynamic group template",
        [&](FrameContext& frame)
        {
            const std::string& uuid = identification.uuid().uuid();
            auto record = RequireTemplate(frame.work, uuid, "ModifyDynamicGroupTemplate");
            const std::string definition =
                Serialize(filter, "ModifyDynamicGroupTemplate: Filter serialization failed");
            // An incomplete time filter becomes empty bytes, which replace a filter stored
            // earlier. `configuration` below then holds an empty one too, so dropping a stored
            // filter in this way counts as a configuration change.
            const std::string timeDefinition =
                IsComplete(timeFilter)
                    ? Serialize(timeFilter, "CreateDynamicGroupTemplate: Time filter serialization failed")
                    : std::string();
            References references;
            CollectComputerReferences(filter, references);
            const std::string referenceBytes =
                IsComplete(references)
                    ? Serialize(
                          references,
                          "CreateDynamicGroupTemplate: Computer uuid name references serialization failed")
                    : std::string();
            // The old name is still in the record here; the assignments further down overwrite it,
            // so the comparisons must come first.
            if (data.name() != record.template_name)
                Audit::OpenAuditRecord(
                    audit, kTemplateDomain, uuid, kModifyAction,
                    Audit::AuditDetail(kRenameDetail, {record.template_name, data.name()}));
            if (data.description() != record.template_comment)
                Audit::OpenAuditRecord(
                    audit, kTemplateDomain, uuid, kModifyAction,
                    Audit::AuditDetail(kDescribeDetail, {data.name(), data.description()}));
            // Has to be taken before the record's fields are overwritten, since both the
            // comparison and the history's baseline event need the old configuration.
            const auto previous = StoredConfiguration(record);
            const auto configuration = NewConfiguration(filter, timeFilter, references);
            const bool configured = !Equivalent(previous.filter(), configuration.filter()) ||
                                    !Equivalent(previous.time_filter(), configuration.time_filter()) ||
                                    !Equivalent(previous.references(), configuration.references());
            // Must stay the last record opened: RecordTemplateChange adds its change uuid and time
            // to the log's last record, and they belong to the configuration change, not to the
            // rename or the description.
            if (configured)
                Audit::OpenAuditRecord(audit, kTemplateDomain, uuid, kModifyAction,
                                       Audit::AuditDetail(kConfigureDetail, {data.name()}));
            // The audit records above are already on the log when this check throws.
            frame.modifier->AuthorizeUser(user, uuid, false, false, true);
            record.template_name = data.name();
            record.template_comment = data.description();
            record.template_definition = definition;
            record.template_time_filter = timeDefinition;
            record.computer_uuid_name_references = referenceBytes;
            // The guard is the one the caller sent with the identification, whereas creation
            // passes -1. The new identification is written to `stored` only after Store has
            // returned.
            record.Store(frame.work, user, identification.versionguard());
            record.WriteUuidTo(stored);
            // The old entry is taken out by uuid before the copy goes in, so the hierarchy has the
            // new name and filter under the unchanged uuid.
            frame.modifier->RemoveDynamicGroupTemplate(record.uuid);
            frame.modifier->AddDynamicGroupTemplate(std::make_shared<CDynamicGroupTemplate>(record));
            // Only a changed filter, time filter or reference set enters the history; a new name
            // or description is left to the audit log.
            if (configured)
                RecordTemplateChange(frame.work, *m_changesMapper, audit, uuid, &configuration, previous);
        });
}

// Removal stores the same record again with its removed flag set. The rights and the use by
// dynamic groups are checked before the record or the hierarchy is touched, so a refusal leaves
// both as they were.
void CGroupevalManagementMapper::RemoveDynamicGroupTemplate(IAuditLog* audit, const std::string& user,
                                                            const StaticObjectIdentification& identification)
{
    RunFrame(audit, "Remove dynamic group template",
             [&](FrameContext& frame)
             {
                 const std::string& uuid = identification.uuid().uuid();
                 auto record = RequireTemplate(frame.work, uuid, "RemoveDynamicGroupTemplate");
                 Audit::AddAuditDetail(audit, Audit::AuditDetail(kRemoveDetail, {record.template_name}));
                 frame.modifier->AuthorizeUser(user, uuid, false, false, true);
                 // The lookup runs in the same work as the removal. A single group still built on
                 // the template is enough to refuse with the localized code.
                 if (!GetDynamicGroupUuidsByTemplate(frame.work, uuid).empty())
                     throw CLocalizedException(
                         "RemoveDynamicGroupTemplate: template is still used by some dynamic group",
                         kTemplateInUse);
                 record.removed = true;
                 frame.modifier->RemoveDynamicGroupTemplate(record.uuid);
                 record.Store(frame.work, user, identification.versionguard());
                 // The null configuration marks the event as a removal. Setting the flag leaves
                 // the definition columns alone, so the record still yields the last
                 // configuration, needed as a baseline when the template has no history yet.
                 RecordTemplateChange(frame.work, *m_changesMapper, audit, uuid, nullptr,
                                      StoredConfiguration(record));
             });
}

// The right is checked on the hierarchy before the frame opens, so a refused user causes no read
// of the row. Inside the frame the body only reads, through frame.work.
void CGroupevalManagementMapper::GetDynamicGroupTemplate(const std::string& user, const Uuid& groupTemplate,
                                                         StaticObjectIdentification& identification,
                                                         StaticObjectData& data, CompositeFilter& filter,
                                                         TimeFilter& timeFilter, References& references)
{
    m_hierarchy->AuthorizeUser(user, groupTemplate.uuid(), true, false, false);
    RunFrame(nullptr, nullptr,
             [&](FrameContext& frame)
             {
                 const auto record =
                     RequireTemplate(frame.work, groupTemplate.uuid(), "GetDynamicGroupTemplate");
                 record.WriteUuidTo(identification);
                 data.set_name(record.template_name);
                 data.set_description(record.template_comment);
                 // Parsing is strict here, unlike in StoredConfiguration: the caller gets a whole
                 // filter or an exception.
                 if (!filter.ParseFromString(record.template_definition))
                     throw std::runtime_error("GetDynamicGroupTemplate: Filter deserialization failed");
                 // The outputs are cleared first because empty bytes skip the parse, and the
                 // caller's message would otherwise keep its old content.
                 timeFilter.Clear();
                 if (!record.template_time_filter.empty() &&
                     !timeFilter.ParseFromString(record.template_time_filter))
                     throw std::runtime_error("GetDynamicGroupTemplate: Time filter deserialization failed");
                 references.Clear();
                 if (!record.computer_uuid_name_references.empty() &&
                     !references.ParseFromString(record.computer_uuid_name_references))
                     throw std::runtime_error(
                         "GetDynamicGroupTemplate: Computer uuid name references deserialization failed");
             });
}

void CGroupevalManagementMapper::ExportDynamicGroupTemplates(const std::string& user, ExportType type,
                                                             const std::vector<Uuid>& templates,
                                                             std::string& text, ExportMetadata& metadata)
{
    RunFrame(nullptr, nullptr,
             [&](FrameContext& frame)
             {
                 std::vector<std::string> uuids;
                 for (const auto& uuid : templates)
                     uuids.push_back(uuid.uuid());
                 // An empty request stands for all templates. The list goes through the same
                 // rights check below, so the result is limited to what the user may read.
                 if (uuids.empty())
                     uuids = GetAllDynamicGroupTemplates(frame.work);
                 text.clear();
                 metadata.Clear();
                 metadata.set_type(static_cast<Brix::Common::DataDefinition::ExportImport::DomainObjectType>(
                     kTemplateDomainObject));
                 ExportedDynamicGroupTemplatesChunk chunk;
                 for (const auto& uuid : uuids)
                 {
                     // Unlike AuthorizeUser this answers with a value, so a template the user may
                     // not read is left out without an error, as is one that fails to load.
                     if (!m_hierarchy->IsUserAuthorized(user, uuid, true, false, false))
                         continue;
                     CDynamicGroupTemplate record;
                     if (!record.Load(frame.work, uuid))
                         continue;
                     auto& exported = *chunk.add_exporteddynamicgrouptemplates();
                     exported.mutable_data()->set_name(record.template_name);
                     exported.mutable_data()->set_description(record.template_comment);
                     // Partial parsing lets a template whose bytes lack required fields still be
                     // exported with what could be read; SerializePartialToString at the end
                     // accepts such content for the same reason.
                     exported.mutable_filter()->ParsePartialFromString(record.template_definition);
                     if (!record.template_time_filter.empty())
                         exported.mutable_time_filter()->ParsePartialFromString(record.template_time_filter);
                     if (!record.computer_uuid_name_references.empty())
                         exported.mutable_references()->ParsePartialFromString(
                             record.computer_uuid_name_references);
                     if (type != kTemplateExport)
                         continue;
                     // Within the loop body `text` means this uuid string and hides the output
                     // parameter, which is filled only after the loop.
                     const std::string text = boost::uuids::to_string(record.uuid);
                     exported.mutable_uuid()->set_uuid(text);
                     auto& entry = *metadata.add_metadata();
                     entry.mutable_uuid()->set_uuid(text);
                     entry.set_name(record.template_name);
                     entry.set_location("");
                 }
                 // Counts the templates in the chunk, not the metadata entries. If three are
                 // requested and one is not readable, the count is 2 for either kind of export,
                 // while the entries number 2 for kTemplateExport and 0 otherwise.
                 metadata.set_count(static_cast<std::uint32_t>(chunk.exporteddynamicgrouptemplates_size()));
                 chunk.SerializePartialToString(&text);
             });
}

void CGroupevalManagementMapper::ImportDynamicGroupTemplates(IAuditLog* audit, const std::string& user,
                                                             const std::string& text)
{
    ExportedDynamicGroupTemplatesChunk chunk;
    // Parsed before the frame opens, so malformed text, or text lacking required fields, fails
    // without any work or audit detail.
    if (!chunk.ParseFromString(text))
        throw std::runtime_error("ImportDynamicGroupTemplates: Invalid exported dynamic group templates");
    RunFrame(audit, "Import dynamic group templates",
             [&](FrameContext& frame)
             {
                 Audit::AddAuditDetail(audit, Audit::AuditDetail(kImportDetail, {}));
                 frame.modifier->AuthorizeUser(user, kTemplateAccessType, false, false, true);
                 // All templates go through one frame, and an exception from one ends the import
                 // of the rest. The exported uuid is not read, so each template is stored as a new
                 // record. The references are taken from the export and not collected from the
                 // filter again.
                 for (const auto& exported : chunk.exporteddynamicgrouptemplates())
                     StoreNewTemplate(frame, exported.data(), exported.filter(), exported.time_filter(),
                                      exported.references(), user, nullptr, audit);
             });
}

void CGroupevalManagementMapper::GetDynamicGroupTemplateHistory(const std::string& user,
                                                                const std::string& groupTemplate,
                                                                DynamicGroupTemplateChanges& changes)
{
    // ReadTemplateHistory leaves its output alone when it finds nothing, so old content has to be
    // dropped here.
    changes.Clear();
    RunFrame(nullptr, nullptr,
             [&](FrameContext& frame)
             {
                 CDynamicGroupTemplate record;
                 // Without a loadable record there is no single template to check, so the reader
                 // needs the right to templates as a type. A history can thus still be read when
                 // its template no longer loads.
                 if (record.Load(frame.work, groupTemplate))
                     m_sharedHierarchy->AuthorizeUser(user, groupTemplate, true, false, false);
                 else
                     m_hierarchy->AuthorizeUser(user, kTemplateAccessType, true, false, false);
                 // A template without a history is answered as a refusal of access, the same kind
                 // of error whether or not the uuid is known.
                 if (!ReadTemplateHistory(frame.work, groupTemplate, changes))
                     throw Brix::Common::Security::CSecurityException(
                         "No access to dynamic group template history [Uuid=" + groupTemplate + "]");
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
