#pragma once
// The dynamic groups module: answers the requests on dynamic groups and
// their templates, each with one call of the dynamic groups store in the
// name of the user who sent the request.
#include <memory>
#include <string>

#include "kernel/module/CommonModule.h"
#include "messages/catalogue/Groupeval.h"

namespace Brix::Common::Module
{
class CFunctionCallMessageProcessor;
class IAuditLog;
}  // namespace Brix::Common::Module

namespace Brix::Common::Database
{
class IGroupevalManagementMapper;
}

namespace Brix::Groupeval::Server
{

/// Every handler runs on the module's one processor thread, in arrival
/// order, and catches nothing: the binder answers a failure with an error
/// reply and writes the audit entries with the outcome.
class CGroupevalModule : public Brix::Common::Module::CCommonModule
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    template <class T>
    using Ptr = std::shared_ptr<T>;

    // Audit labels of the entries the handlers start.
    static constexpr std::uint64_t kDynamicGroupDomain = 0x0710000000000453;
    static constexpr std::uint64_t kTemplateDomain = 0x0710000000000454;
    static constexpr std::uint64_t kCreateAction = 0x0710000000000447;
    static constexpr std::uint64_t kMoveAction = 0x071000000000044A;
    static constexpr std::uint64_t kRemoveAction = 0x071000000000044B;
    static constexpr std::uint64_t kExportAction = 0x07100000000009F3;
    static constexpr std::uint64_t kImportAction = 0x07100000000009F4;
    /// The message the export's audit detail refers to.
    static constexpr std::uint64_t kExportDetailMessage = 0x100007001;
    /// The built-in object whose read access guards the audit log.
    static constexpr const char* kAuditLogObject = "00000000-0000-0000-7004-000000000046";
    static constexpr std::uint64_t kNoAuditLogAccess = 0x1000000A0;
    static constexpr std::uint64_t kChangeNotFound = 0x40000002B;

    CGroupevalModule();
    ~CGroupevalModule() override;

    std::string GetName() const override { return "CGroupevalModule"; }

    // ---- Dynamic groups (DynamicGroupHandlers.cpp) ----
    Ptr<Brix::Common::Message::Groupeval::CCreateDynamicGroupResponse> CreateDynamicGroup(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Groupeval::CCreateDynamicGroupRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CGetDynamicGroupResponse> GetDynamicGroup(
        const Ptr<Brix::Common::Message::Groupeval::CGetDynamicGroupRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CModifyDynamicGroupResponse> ModifyDynamicGroup(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Groupeval::CModifyDynamicGroupRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CMoveDynamicGroupResponse> MoveDynamicGroup(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::Groupeval::CMoveDynamicGroupRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CRemoveDynamicGroupResponse> RemoveDynamicGroup(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Groupeval::CRemoveDynamicGroupRequest>& request);

    // ---- Templates (TemplateHandlers.cpp) ----
    Ptr<Brix::Common::Message::Groupeval::CCreateDynamicGroupTemplateResponse> CreateDynamicGroupTemplate(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Groupeval::CCreateDynamicGroupTemplateRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CGetDynamicGroupTemplateResponse> GetDynamicGroupTemplate(
        const Ptr<Brix::Common::Message::Groupeval::CGetDynamicGroupTemplateRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CModifyDynamicGroupTemplateResponse> ModifyDynamicGroupTemplate(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Groupeval::CModifyDynamicGroupTemplateRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CRemoveDynamicGroupTemplateResponse> RemoveDynamicGroupTemplate(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Groupeval::CRemoveDynamicGroupTemplateRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CExportDynamicGroupTemplatesResponse> ExportDynamicGroupTemplates(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Groupeval::CExportDynamicGroupTemplatesRequest>& request);
    Ptr<Brix::Common::Message::Groupeval::CImportDynamicGroupTemplatesResponse> ImportDynamicGroupTemplates(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::Groupeval::CImportDynamicGroupTemplatesRequest>& request);
    /// The recorded change of a template that the request names, with the
    /// change recorded before it.
    Ptr<Brix::Common::Message::Groupeval::CGetDGTemplateDiffResponse> GetDynamicGroupTemplateDiff(
        const Ptr<Brix::Common::Message::Groupeval::CGetDGTemplateDiffRequest>& request);

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;

private:
    // Generated from the binding table (data/dynamic-groups-bindings.tsv).
    void RegisterBindings(Brix::Common::Module::CFunctionCallMessageProcessor& processor);
    // The store; throws when the database resource gave none of its kind.
    Brix::Common::Database::IGroupevalManagementMapper& Store() const;
    // The acting user's uuid text from the calling thread's user context;
    // empty when the context holds no user.
    static std::string ActingUser();

    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_processor;
    std::shared_ptr<Brix::Common::Database::IGroupevalManagementMapper> m_store;
};

}  // namespace Brix::Groupeval::Server
