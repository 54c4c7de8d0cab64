/*
 * Builds a report request around the caller's template, sends it through the module and has
 * CheckResponseType turn the general answer into the typed one.
 */
#include "kernel/module/RequestReport.h"

#include "kernel/module/CommonModule.h"
#include "messages/catalogue/Reports.h"

namespace Brix::Common::Module
{

namespace
{
constexpr unsigned kReportTimeoutSeconds = 65;
}

std::shared_ptr<Message::Reports::CGenerateReportResponse> RequestReport(
    CCommonModule& module, const DataDefinition::Reports::ReportTemplate& reportTemplate)
{
    auto request = std::make_shared<Message::Reports::CGenerateReportRequest>();
    request->SetReportTemplate(reportTemplate);
    request->SetContextId(0);
    request->SetAbortableByContext(false);
    // Comes after the other setters, so the content is complete before the request is marked
    // read-only.
    request->SetReadOnly();
    return CheckResponseType<Message::Reports::CGenerateReportResponse>(
        request, module.SendRequest(request, kReportTimeoutSeconds));
}

}  // namespace Brix::Common::Module
