// The requests on dynamic group templates, their export and import, and the
// comparison of one recorded template change with the one before it.
#include <sstream>

#include "database/groups/GroupevalManagementMapper.h"
#include "groups/dynamic/GroupevalLog.h"
#include "groups/dynamic/GroupevalModule.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Groupeval::Server
{

namespace Msg = Brix::Common::Message::Groupeval;

// Same course as CreateDynamicGroup: trace line, audit entry, store call. The filter and the time
// filter go to the store as received; this handler does not check them.
CGroupevalModule::Ptr<Msg::CCreateDynamicGroupTemplateResponse> CGroupevalModule::CreateDynamicGroupTemplate(
    IAuditLog& auditLog, const Ptr<Msg::CCreateDynamicGroupTemplateRequest>& request)
{
    auto response = std::make_shared<Msg::CCreateDynamicGroupTemplateResponse>();
    const Msg::CCreateDynamicGroupTemplateRequest& in = *request;
    GroupevalLog()->info("Creating dynamic group template {}", in.GetStaticObjectData().name());
    // No uuid can be given yet, as the store produces it in the call below.
    auditLog.AddLog(kTemplateDomain, "", kCreateAction, "");
    Store().CreateDynamicGroupTemplate(&auditLog, ActingUser(), in.GetStaticObjectData(), in.GetFilter(),
                                       in.GetTimeFilter(), response->GetStaticObjectIdentification());
    response->SetReadOnly();
    return response;
}

// A pure read without an audit entry. The store fills five parts of the response in one call,
// among them the references of the template.
CGroupevalModule::Ptr<Msg::CGetDynamicGroupTemplateResponse> CGroupevalModule::GetDynamicGroupTemplate(
    const Ptr<Msg::CGetDynamicGroupTemplateRequest>& request)
{
    auto response = std::make_shared<Msg::CGetDynamicGroupTemplateResponse>();
    const Msg::CGetDynamicGroupTemplateRequest& in = *request;
    GroupevalLog()->info("Retrieving dynamic group template with uuid {}", in.GetTemplateUuid().uuid());
    Store().GetDynamicGroupTemplate(ActingUser(), in.GetTemplateUuid(),
                                    response->GetStaticObjectIdentification(),
                                    response->GetStaticObjectData(), response->GetFilter(),
                                    response->GetTimeFilter(), response->GetReferences());
    response->SetReadOnly();
    return response;
}

// Starts no entry itself but passes the audit log on, because only the store can compare the new
// data and filters with the stored ones.
CGroupevalModule::Ptr<Msg::CModifyDynamicGroupTemplateResponse> CGroupevalModule::ModifyDynamicGroupTemplate(
    IAuditLog& auditLog, const Ptr<Msg::CModifyDynamicGroupTemplateRequest>& request)
{
    auto response = std::make_shared<Msg::CModifyDynamicGroupTemplateResponse>();
    const Msg::CModifyDynamicGroupTemplateRequest& in = *request;
    GroupevalLog()->info("Modifying dynamic group template with uuid {}",
                         in.GetStaticObjectIdentification().uuid().uuid());
    // The store starts the entries of what changed.
    Store().ModifyDynamicGroupTemplate(&auditLog, ActingUser(), in.GetStaticObjectIdentification(),
                                       in.GetStaticObjectData(), in.GetFilter(), in.GetTimeFilter(),
                                       response->GetStaticObjectIdentification());
    response->SetReadOnly();
    return response;
}

// The response goes back as constructed; reaching the return statement is what tells the caller
// that the store did not throw.
CGroupevalModule::Ptr<Msg::CRemoveDynamicGroupTemplateResponse> CGroupevalModule::RemoveDynamicGroupTemplate(
    IAuditLog& auditLog, const Ptr<Msg::CRemoveDynamicGroupTemplateRequest>& request)
{
    auto response = std::make_shared<Msg::CRemoveDynamicGroupTemplateResponse>();
    const Msg::CRemoveDynamicGroupTemplateRequest& in = *request;
    const std::string& groupTemplate = in.GetStaticObjectIdentification().uuid().uuid();
    GroupevalLog()->info("Removing dynamic group template with uuid {}", groupTemplate);
    // The uuid is known from the request, so this entry can name its object, unlike the one for a
    // creation.
    auditLog.AddLog(kTemplateDomain, groupTemplate, kRemoveAction, "");
    Store().RemoveDynamicGroupTemplate(&auditLog, ActingUser(), in.GetStaticObjectIdentification());
    return response;
}

// Passes the export type and the template uuids to the store unread, so what an empty uuid list
// means is decided there. The store writes the serialized templates and their metadata straight
// into the response.
CGroupevalModule::Ptr<Msg::CExportDynamicGroupTemplatesResponse>
CGroupevalModule::ExportDynamicGroupTemplates(IAuditLog& auditLog,
                                              const Ptr<Msg::CExportDynamicGroupTemplatesRequest>& request)
{
    auto response = std::make_shared<Msg::CExportDynamicGroupTemplatesResponse>();
    const Msg::CExportDynamicGroupTemplatesRequest& in = *request;
    GroupevalLog()->info("Exporting dynamic group templates");
    // A reference to a message the console translates; the audit log closes
    // the bracket.
    std::ostringstream detail;
    // The number is written in decimal: 0x100007001 gives the text "ICU(4294995969". The bracket
    // must stay open here, or the finished detail would have two closing ones.
    detail << "ICU(" << kExportDetailMessage;
    auditLog.AddLog(kTemplateDomain, "", kExportAction, detail);
    // This store call gets no audit log, so the entry above is the only one the handler and its
    // store call start for an export.
    Store().ExportDynamicGroupTemplates(ActingUser(), in.GetExportType(), in.GetTemplateUuids(),
                                        response->GetSerializedTemplates(), response->GetMetadata());
    return response;
}

// The store gets the serialized text as it came and reports nothing back through parameters, so
// the response is built only after the call has returned and carries no result.
CGroupevalModule::Ptr<Msg::CImportDynamicGroupTemplatesResponse>
CGroupevalModule::ImportDynamicGroupTemplates(IAuditLog& auditLog,
                                              const Ptr<Msg::CImportDynamicGroupTemplatesRequest>& request)
{
    const Msg::CImportDynamicGroupTemplatesRequest& in = *request;
    GroupevalLog()->info("Importing dynamic group templates");
    // The entry names no template, since the request is read here only as serialized text. The
    // store receives the audit log as well and can add entries of its own.
    auditLog.AddLog(kTemplateDomain, "", kImportAction, "");
    Store().ImportDynamicGroupTemplates(&auditLog, ActingUser(), in.GetSerializedTemplates());
    return std::make_shared<Msg::CImportDynamicGroupTemplatesResponse>();
}

// Loads the whole history of the template and searches it for the wanted change. With three
// recorded changes, asking for the one at index 2 returns it as actual and index 1 as previous;
// asking for index 0 returns no previous one.
CGroupevalModule::Ptr<Msg::CGetDGTemplateDiffResponse> CGroupevalModule::GetDynamicGroupTemplateDiff(
    const Ptr<Msg::CGetDGTemplateDiffRequest>& request)
{
    const Msg::CGetDGTemplateDiffRequest& in = *request;
    // Comes before the history is read, so a user without this right gets the security exception
    // whether or not the template or the change exists.
    if (!Brix::Common::Security::CUserContext::GetCurrent()->IsAuthorized(kAuditLogObject, 0))
    {
        throw Brix::Common::Security::CSecurityException("No access to audit log", kNoAuditLogAccess);
    }
    Brix::Common::DataDefinition::Group::DynamicGroupTemplateChanges changes;
    Store().GetDynamicGroupTemplateHistory(ActingUser(), in.GetTemplateUuid().uuid(), changes);

    const std::string& wanted = in.GetChangeUuid().uuid();
    // Refers into the local changes object, which therefore has to outlive the loop.
    const auto& events = changes.changes();
    // The loop does not sort, so "previous" means the neighbour in the order the store delivered.
    // Changing that order in the store changes the answer here.
    for (int index = 0; index < events.size(); ++index)
    {
        // Plain text comparison: a uuid written in upper case does not match the same one in lower
        // case.
        if (events[index].changeuuid().uuid() != wanted)
        {
            continue;
        }
        auto response = std::make_shared<Msg::CGetDGTemplateDiffResponse>();
        response->SetActual(events[index]);
        // The first recorded change has nothing before it.
        if (index > 0)
        {
            // Without the check above, index 0 would read element -1, outside the list.
            response->SetPrevious(events[index - 1]);
        }
        // The first match ends the search, so a later event with the same uuid would not be looked
        // at.
        return response;
    }
    // Reached when no event matches, which includes an empty history, where the loop body never
    // runs. The text carries the wanted uuid, and the code goes along as a separate argument.
    throw Brix::Common::Module::CLocalizedException(
        "CGroupevalModule:GetDynamicGroupTemplateDiff() Specified dynamic group template change event was "
        "not "
        "found [Uuid=" +
            wanted + "]",
        kChangeNotFound);
}

}  // namespace Brix::Groupeval::Server
