/*
 * Translates between device UUIDs and domain names in two steps. Each look-up builds a report
 * template with filters, sends it over the channel as the system user and reads one column of the
 * answer. When there is no answer or it has no rows, the same question goes to the device storage
 * instead. Other failures of the report, such as an answer of the wrong type or a missing column,
 * are thrown to the caller and do not lead to the storage.
 */
#include "security/authentication/ReportDataRetriever.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "DataDefinition/Filter/filter_proto.pb.h"
#include "DataDefinition/Reports/reportdata_proto.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/reports/ReportTemplateCreator.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Reports.h"
#include "security/authentication/MessageChannel.h"

namespace Brix::Authentication::Server
{

namespace
{

using Brix::Common::DataDefinition::Reports::Report;
using Brix::Common::Reports::CReportTemplateCreator;
namespace Msg = Brix::Common::Message;
namespace Security = Brix::Common::Security;

constexpr std::int32_t kEqual = Brix::Common::DataDefinition::Filter::FilterDefinition::OP_EQUAL;
// The start of the bus's refusal of a message that no module subscribes.
constexpr std::string_view kNoSubscriber = "No module is subscribed for message ";

// Makes the system user the calling thread's user for its own lifetime and
// gives the thread its previous context back afterwards, also on a throw.
class CSystemUserScope
{
public:
    // The initializer saves the caller's context before the body replaces it; in the other order
    // it would be lost.
    CSystemUserScope() : m_previous(Security::CUserContext::GetCurrent())
    {
        Security::CUserContext::SetCurrent(
            std::make_shared<Security::CUserContext>(std::make_shared<Security::CSystemUser>()));
    }
    ~CSystemUserScope() { Security::CUserContext::SetCurrent(m_previous); }
    // A copy would restore the saved context a second time, at the end of its own lifetime.
    CSystemUserScope(const CSystemUserScope&) = delete;
    CSystemUserScope& operator=(const CSystemUserScope&) = delete;

private:
    Security::CUserContextPtr m_previous;
};

// The report made from the template's data, as the reports module answers;
// no report at all when no module generates reports, which counts as a
// report without rows.
std::shared_ptr<Msg::Reports::CGenerateReportResponse> RequestReport(IMessageChannel& channel,
                                                                     const CReportTemplateCreator& creator,
                                                                     const std::string& operation)
{
    auto request = std::make_shared<Msg::Reports::CGenerateReportRequest>();
    request->SetReportTemplate(*creator.GetReportTemplate());
    request->SetContextId(0);
    request->SetAbortableByContext(false);
    request->SetReadOnly();

    // Has to stand before SendRequest, which reads the thread's current context, and lasts until
    // this function returns or throws.
    CSystemUserScope system;
    std::shared_ptr<Brix::Common::Module::CResponse> response;
    try
    {
        response = channel.SendRequest(request);
    }
    catch (const std::runtime_error& error)
    {
        // The refusal is recognised by the start of its text alone, so a change to that wording
        // would send it to the caller as an error instead of to the storage. Other runtime errors
        // are passed on unchanged.
        if (std::string_view(error.what()).substr(0, kNoSubscriber.size()) != kNoSubscriber)
            throw;
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Authentication)
            ->info("{}: no module generates reports; the device storage answers", operation);
        return nullptr;
    }
    // An error response that a closed channel hands back is no report either and ends in the throw
    // below.
    auto report = std::dynamic_pointer_cast<Msg::Reports::CGenerateReportResponse>(response);
    if (!report)
        throw std::runtime_error(operation + ": Invalid response received for GenerateReportRequest.");
    return report;
}

bool HasRows(const std::shared_ptr<Msg::Reports::CGenerateReportResponse>& response)
{
    // The null test must come first, as RequestReport returns null when nobody generates reports.
    return response && response->GetReport().data().total_row_count() >= 1;
}

// The column whose header names the column id; throws the operation's
// missing-column error when there is none.
const Report::Data::Column& FindColumn(const Report& report, std::int32_t columnId,
                                       const std::string& operation)
{
    // A column without a header is passed over. The result refers into `report`, which must
    // outlive its use; both look-ups hold the response for that long.
    for (const auto& column : report.data().columns())
        if (column.has_header() && column.header().column_id() == columnId)
            return column;
    throw std::runtime_error(operation + ": Missing column in response received for GenerateReportRequest.");
}

}  // namespace

ReportDataRetriever::ReportDataRetriever(std::shared_ptr<IMessageChannel> channel,
                                         std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices)
    : m_channel(std::move(channel)), m_devices(std::move(devices))
{
}

ReportDataRetriever::~ReportDataRetriever()
{
    // Destruction in reverse order of declaration would give the same sequence; the explicit
    // resets keep it even if the members are reordered.
    m_devices.reset();
    m_channel.reset();
}

// Asks for the identifier values of one device and takes the first when the report has several
// rows.
std::string ReportDataRetriever::GetDeviceFQDNByUuid(const std::string& deviceUuid)
{
    const std::string operation = "ReportDataRetriever::GetDeviceFQDNByUuid";
    CReportTemplateCreator creator;
    creator.Create(kQueryUsageDefinition, operation);
    creator.AddUsedSymbolPairs({{kIdentifierValueSymbol, kIdentifierValueSymbol}});
    creator.AddFilter({CReportTemplateCreator::UuidText{deviceUuid}}, kDeviceUuidSymbol, kEqual);
    // Without this filter the device's identifiers of other types would come back as well.
    creator.AddFilter({CReportTemplateCreator::ResourceId{kFqdnIdentifierType}}, kIdentifierTypeSymbol,
                      kEqual);

    const auto response = RequestReport(*m_channel, creator, operation);
    if (!HasRows(response))
        return m_devices->GetDeviceFQDNByUuid(deviceUuid);
    const auto& column = FindColumn(response->GetReport(), kIdentifierValueSymbol, operation);
    // The report had rows, so the storage is not asked here: a column without strings gives an
    // empty name.
    return column.val_string_size() > 0 ? column.val_string(0) : std::string();
}

bool ReportDataRetriever::GetDeviceUuidByFQDN(const std::string& fqdn, const std::string& staticGroupUuid,
                                              std::set<std::string>& deviceUuids)
{
    const std::string operation = "ReportDataRetriever::GetDeviceUuidByFQDN";
    CReportTemplateCreator creator;
    creator.Create(kQueryUsageDefinition, operation);
    creator.AddUsedSymbolPairs({{kDeviceUuidSymbol, kDeviceUuidSymbol}});
    // The reports module's filter compares the name; it goes as given.
    creator.AddFilter({fqdn}, kIdentifierValueSymbol, kEqual);
    creator.AddFilter({CReportTemplateCreator::UuidText{staticGroupUuid}}, kStaticGroupSymbol, kEqual);
    creator.AddFilter({CReportTemplateCreator::ResourceId{kFqdnIdentifierType}}, kIdentifierTypeSymbol,
                      kEqual);

    const auto response = RequestReport(*m_channel, creator, operation);
    // Cleared only after the request, so a throw from it leaves the caller's set as it was. A
    // missing column throws later, when the set is already empty.
    deviceUuids.clear();
    if (!HasRows(response))
    {
        Brix::Common::Services::Authentication::DeviceEntity device;
        // The storage adds one device at most, the report possibly several; the set drops repeated
        // UUIDs.
        if (m_devices->FindDeviceByFQDN(fqdn, staticGroupUuid, device))
            deviceUuids.insert(device.uuid().uuid());
    }
    else
    {
        for (const auto& uuid : FindColumn(response->GetReport(), kDeviceUuidSymbol, operation).val_uuid())
            deviceUuids.insert(uuid.uuid());
    }
    return !deviceUuids.empty();
}

}  // namespace Brix::Authentication::Server
