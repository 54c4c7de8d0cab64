#pragma once

#include <memory>

namespace Brix::Common::DataDefinition::Reports
{
class ReportTemplate;
}

namespace Brix::Common::Message::Reports
{
class CGenerateReportResponse;
}

namespace Brix::Common::Module
{

class CCommonModule;

/// Asks the reports module for the report of `reportTemplate` on behalf of
/// `module` and waits up to 65 seconds for it. The module must have
/// subscribed the report response type (200) for its reply processor.
/// Throws the responder's failure with its own class, the time-out
/// exception, or a runtime error when the answer is missing or of another
/// type.
std::shared_ptr<Message::Reports::CGenerateReportResponse> RequestReport(
    CCommonModule& module, const DataDefinition::Reports::ReportTemplate& reportTemplate);

}  // namespace Brix::Common::Module
